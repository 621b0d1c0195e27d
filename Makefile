# The front door: `make run` and `make test` do all set-up on a fresh Debian machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz asan clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Without a configured material server, the sample server runs beside the editor.
run: build
	@resources/install-desktop-entry "$(abspath $(BUILD_DIR))/bin/reelwright" || true
	@scripts/run-editor "$(BUILD_DIR)" $(ARGS)

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)

# Each fuzzer (the edit fuzzer in the test build on fresh seeds, then the file
# readers) for FUZZ_SECONDS (the routine check), within the script's overall limit;
# `scripts/run-fuzz 600` digs deeper. The README's "make fuzz" says what runs.
FUZZ_SECONDS ?= 60
fuzz: deps
	@RW_BUILD_DIR=$(BUILD_DIR) scripts/run-fuzz $(FUZZ_SECONDS)

# The whole tree built with AddressSanitizer and UndefinedBehaviorSanitizer in its own
# folder, every test run under them.
ASAN_DIR ?= build-asan
asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DRW_SANITIZE=address,undefined -DRW_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
	  ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/ubsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 1800

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR)
