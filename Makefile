BUILD_DIR := build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: deps configure build test run bench clean

deps:
	@scripts/install-deps.sh

configure: deps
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
	@rm -rf $(BUILD_DIR)
