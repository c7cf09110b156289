BUILD_DIR := build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps web configure build test run bench clean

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

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	@$(BUILD_DIR)/tavio-app/native/tavio

bench: build
	@cmake --build $(BUILD_DIR) --target bench -j $(JOBS)
	@for b in $(BUILD_DIR)/bench/*; do echo "== $$b"; $$b || exit 1; done

clean:
	@rm -rf $(BUILD_DIR) $(WEB_DIR)/dist
