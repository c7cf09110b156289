BUILD_DIR := build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
# Objects do not depend on the checkout folder, so every checkout shares them.
export CCACHE_NOHASHDIR := 1

.PHONY: deps web configure build test run bench sanitize sanitized-tests fuzz clean

WEB_DIR := tavio-app
NPM_STAMP := $(BUILD_DIR)/web/npm-ci.stamp
WEB_SOURCES := $(shell find $(WEB_DIR)/src $(WEB_DIR)/public -type f) \
	$(addprefix $(WEB_DIR)/,index.html package.json tsconfig.json vite.config.ts)

deps:
	@scripts/install-deps.sh

# npm ci wipes node_modules, so it runs only when the lock file changed.
$(NPM_STAMP): $(WEB_DIR)/package-lock.json | deps
	@cd $(WEB_DIR) && npm ci --no-audit --no-fund --loglevel=error
	@mkdir -p $(@D) && touch $@

# The native build embeds tavio-app/dist, so the page is built first.
$(WEB_DIR)/dist/index.html: $(NPM_STAMP) $(WEB_SOURCES)
	@cd $(WEB_DIR) && npm run --silent build
	@touch $@

web: $(WEB_DIR)/dist/index.html

configure: deps web
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The layer check first (every include goes down; its self-test shows it
# fails on one that does not), then clang's thread-safety analysis (syntax
# only, every unit that sees a project mutex), then the test suite.
test: build
	@scripts/layer_check.py --self-test
	@scripts/layer_check.py
	@scripts/thread_safety_check.py $(BUILD_DIR) $(JOBS)
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The window against the local service (LOCAL_PORT, 8787 by default), in
# folders of its own; SERVICE=https://... runs it against that service with
# the user's own folders. Only the programs it runs are built.
RUN_TARGETS := tavio tavio-headless tavio-fake-service

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	@BUILD_DIR=$(BUILD_DIR) SERVICE=$(SERVICE) scripts/run.sh

bench: build
	@cmake --build $(BUILD_DIR) --target bench -j $(JOBS)
	@for b in $(BUILD_DIR)/bench/*; do echo "== $$b"; $$b || exit 1; done
	@echo "== Visual Editor, 500 KB and 2 MB pages" && cd $(WEB_DIR) && npm run --silent bench

# The whole test suite under AddressSanitizer with UndefinedBehaviorSanitizer,
# then under ThreadSanitizer, each in a build of its own.
# The programs that tests start get no PATH, so the symbolizer is named.
# GTK, GLib and WebKitGTK are not built with ThreadSanitizer, which cannot see
# their threads' locking: the desktop window programs run under the first
# build only.
SAN_FLAGS := -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=
SYMBOLIZER := $(shell command -v llvm-symbolizer)
SAN_COMMON := $(if $(SYMBOLIZER),external_symbolizer_path=$(SYMBOLIZER):)
export ASAN_OPTIONS := $(SAN_COMMON)detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS := $(SAN_COMMON)print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/scripts/ubsan.supp
export TSAN_OPTIONS := $(SAN_COMMON)halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan.supp

sanitize: deps web
	@$(MAKE) --no-print-directory sanitized-tests SAN=address,undefined SAN_DIR=build-asan
	@$(MAKE) --no-print-directory sanitized-tests SAN=thread SAN_DIR=build-tsan SKIP='^DesktopProgramsTest\.'

sanitized-tests:
	@cmake -S . -B $(SAN_DIR) $(SAN_FLAGS) -DTAVIO_SANITIZE=$(SAN) >/dev/null
	@cmake --build $(SAN_DIR) -j $(JOBS)
	@cd $(SAN_DIR) && ctest --output-on-failure -j $(JOBS) $(if $(SKIP),-E '$(SKIP)')

# Each fuzz target for a minute, starting from its seed corpus beside it
# (<folder>/corpus/<name>); new inputs go to build-fuzz/corpus, the seeds
# stay as they are.
FUZZ_SOURCES := $(wildcard tavio-client/fuzz/*_fuzz.cpp tavio-app/native/fuzz/*_fuzz.cpp)
FUZZ_TARGETS := $(basename $(notdir $(FUZZ_SOURCES)))
FUZZ_SECONDS ?= 60

fuzz: deps web
	@cmake -S . -B build-fuzz $(SAN_FLAGS) -DTAVIO_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for s in $(FUZZ_SOURCES); do \
	  t=$$(basename $$s .cpp); c=$${t%_fuzz}; seeds=$$(dirname $$s)/corpus/$$c; \
	  mkdir -p build-fuzz/corpus/$$c; echo "== $$t"; \
	  build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/ build-fuzz/corpus/$$c $$seeds || exit 1; \
	done

clean:
	@rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz $(WEB_DIR)/dist
