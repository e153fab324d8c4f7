# The two set-up commands: `make demo` and `make test`. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench tsan asan fuzz clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	$(BUILD)/app/shoal demo

bench: build
	bash scripts/run-benchmarks.sh $(BUILD)

# Sanitizer runs (docs/reliability.md). Undefined behaviour fails the test that hits it, except the
# library reports listed in scripts/ubsan.supp.
SAN_ENV = SHOAL_RENDERER=software UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/scripts/ubsan.supp \
          LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp

# Headless drawing is in software there (tests/CMakeLists.txt says why), and the test that compares
# it with OpenGL is left out.
# Every test, and every fuzz seed, under AddressSanitizer and UndefinedBehaviorSanitizer. Line tables
# (-g1) are enough for the reports' stacks and keep the build about a third smaller.
asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOAL_ASAN=ON -DSHOAL_BUILD_BENCH=OFF \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	$(SAN_ENV) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --test-dir build-asan --output-on-failure -j $(JOBS) -E "^HeadlessRendererTest\\."

# Every test under ThreadSanitizer but the ones in a real window (the WebKit test, the window and
# editor tests under Xvfb), whose WebKitGTK, GLib, fontconfig and Mesa threads are not instrumented
# (docs/reliability.md).
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOAL_TSAN=ON -DSHOAL_BUILD_BENCH=OFF -DSHOAL_BUILD_FUZZ=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	SHOAL_RENDERER=software TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -E "^WebKitUnderXvfb$$|^HeadlessRendererTest\\.|^WindowTest\\.|^EditorsUnderXvfb$$"

# Every fuzz target under libFuzzer, with the whole shell instrumented (ASan, UBSan, coverage),
# SECONDS each (default 60), FUZZ_JOBS at once (default 4). See docs/reliability.md ("Fuzzing").
SECONDS ?= 60
FUZZ_JOBS ?= 4
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOAL_LIBFUZZER=ON -DSHOAL_BUILD_TESTS=OFF -DSHOAL_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	bash scripts/run-fuzz.sh build-fuzz $(SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) build-tsan build-asan build-fuzz
