# A thin front for CMake: `make run` and `make test` install what is missing, configure and build.
BUILD_DIR ?= build
RELEASE := $(BUILD_DIR)/release
ASAN := $(BUILD_DIR)/asan
TSAN := $(BUILD_DIR)/tsan
BENCH := $(BUILD_DIR)/bench
FUZZ := $(BUILD_DIR)/fuzz
WEB_CORE := $(BUILD_DIR)/web-core
WEB := $(BUILD_DIR)/web
# emscripten's linker finds acorn among Debian's node modules.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs
JOBS ?= $(shell nproc)
# The public BMP Suite, where this checkout has it beside it; its test is skipped otherwise.
BMPSUITE ?= $(abspath $(wildcard ../shared/testdata/bmpsuite))
# The public PNG suite's basic set, likewise; its test is skipped where it is missing.
PNGSUITE ?= $(abspath $(wildcard ../shared/testdata/pngsuite))
FUZZ_SECONDS ?= 300
# fuzz_bmp (the BMP reader, seeds in fuzz/seeds), fuzz_load (every other kind the program reads,
# seeds in fuzz/load_seeds and the PNG suite) or fuzz_model (the model of the work).
FUZZ_TARGET ?= fuzz_bmp
FUZZ_SEEDS := $(if $(filter fuzz_model,$(FUZZ_TARGET)),fuzz/model_seeds,$(if \
	$(filter fuzz_load,$(FUZZ_TARGET)),fuzz/load_seeds $(PNGSUITE),fuzz/seeds))

.PHONY: all deps build run test format bench fuzz install package web web-core web-test web-bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DFARBLABOR_BMPSUITE="$(BMPSUITE)" -DFARBLABOR_PNGSUITE="$(PNGSUITE)"
	cmake --build $(RELEASE) -j $(JOBS)

run: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DFARBLABOR_BMPSUITE="$(BMPSUITE)" -DFARBLABOR_PNGSUITE="$(PNGSUITE)"
	cmake --build $(RELEASE) -j $(JOBS) --target farblabor
	$(RELEASE)/src/app/farblabor

# Every test in Release and under AddressSanitizer and UBSan; then the layers without Qt (image,
# ops, model, lesson) under ThreadSanitizer, building only their test programs.
test: build
	scripts/check-format.sh
	scripts/check-layers.sh
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory web-test
	scripts/test-web.sh
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARBLABOR_SANITIZE=address -DFARBLABOR_BMPSUITE="$(BMPSUITE)" -DFARBLABOR_PNGSUITE="$(PNGSUITE)"
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARBLABOR_SANITIZE=thread
	cmake --build $(TSAN) -j $(JOBS) --target test_image test_ops test_model test_lesson
	cd $(TSAN) && ctest --output-on-failure -j $(JOBS) -L '^(image|ops|model|lesson)$$'

# Formats every C++ file of the project as .clang-format says; `make test` checks it.
format:
	scripts/check-format.sh --fix

bench:
	@scripts/install-deps.sh --bench
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DFARBLABOR_TESTS=OFF -DFARBLABOR_BENCH=ON
	cmake --build $(BENCH) -j $(JOBS)
	for b in $(BENCH)/bench/bench_*; do $$b --benchmark_counters_tabular=true || exit 1; done

fuzz:
	@scripts/install-deps.sh --fuzz
	cmake -S fuzz -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ) -j $(JOBS)
	mkdir -p $(FUZZ)/corpus-$(FUZZ_TARGET)
	$(FUZZ)/$(FUZZ_TARGET) -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -timeout=10 \
		-artifact_prefix=$(FUZZ)/$(FUZZ_TARGET)- $(FUZZ)/corpus-$(FUZZ_TARGET) $(FUZZ_SEEDS)

install: build
	cmake --install $(RELEASE)

# The Debian package farblabor_<version>_<arch>.deb in $(RELEASE); only the program is built.
package:
	@scripts/install-deps.sh --package
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DFARBLABOR_BMPSUITE="$(BMPSUITE)" -DFARBLABOR_PNGSUITE="$(PNGSUITE)"
	cmake --build $(RELEASE) -j $(JOBS) --target farblabor man_page
	cd $(RELEASE) && cpack -G DEB

# The core as WebAssembly, in a SIMD build and a scalar one (emcmake); WEB_TARGET=all builds
# their tests too.
WEB_TARGET ?= farblabor-core
web-core:
	for kind in simd scalar; do \
	  $(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_CORE)/$$kind -DCMAKE_BUILD_TYPE=Release \
	    -DFARBLABOR_WASM_SIMD=$$([ $$kind = simd ] && echo ON || echo OFF) >/dev/null && \
	  $(EMSCRIPTEN_ENV) cmake --build $(WEB_CORE)/$$kind -j $(JOBS) --target $(WEB_TARGET) \
	    || exit 1; \
	done

# The one file build/web/farblabor.html: the page (web/, with its tools from npm, which deps
# installs) around the packed core; else a minimal one that shows the built-in photograph and
# runs the operations. Looked for when the recipe runs, after deps has installed the tools.
web: deps web-core
	if [ -f web/build.mjs ] && [ -x web/node_modules/.bin/tsc ]; then \
	  python3 scripts/pack-web.py $(WEB_CORE)/simd/src/web $(WEB_CORE)/scalar/src/web $(WEB) && \
	  web/node_modules/.bin/tsc -p web && \
	  node web/build.mjs --core $(WEB)/farblabor-core.js --out $(WEB)/farblabor.html; \
	else \
	  python3 scripts/pack-web.py $(WEB_CORE)/simd/src/web $(WEB_CORE)/scalar/src/web $(WEB) --page; \
	fi

# The core's tests under node in both builds, then its views beside the native program's.
web-test:
	$(MAKE) --no-print-directory web WEB_TARGET=all
	cd $(WEB_CORE)/simd && ctest --output-on-failure -j $(JOBS) -L wasm
	cd $(WEB_CORE)/scalar && ctest --output-on-failure -j $(JOBS) -L wasm
	FARBLABOR_PNGSUITE="$(PNGSUITE)" node tests/web/core_compare.js $(RELEASE)/src/app/farblabor \
	  $(WEB)/farblabor-core.js

# The core's presses timed in headless Chromium, beside a copy of the picture.
web-bench: web
	scripts/web-bench.sh

clean:
	rm -rf $(BUILD_DIR)
