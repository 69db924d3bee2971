# The two set-up commands: `make demo` and `make test`. Both work on a fresh
# machine after .ci/deps has installed what it lacks.
BUILD      ?= build
BUILD_SAN  ?= build-san
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS  += --no-print-directory
CMAKE_ARGS ?=

.PHONY: all build test test-fast test-san demo bench fuzz deps clean

all: build

deps:
	@bash .ci/deps

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDTM_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Every test, in the release build and again under ASan and UBSan.
test: deps build test-san
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san:
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDTM_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ROBUST_SWEEP_STEP=5 ctest --output-on-failure -j $(JOBS)

demo: deps build
	@bash samples/demo.sh $(BUILD)

bench: deps
	@bash bench/deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDTM_BENCH=ON $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	@bash bench/run.sh $(BUILD)

fuzz: deps
	@bash tests/fuzz/run.sh

clean:
	rm -rf $(BUILD) $(BUILD_SAN) build-fuzz
