# The two set-up commands: `make demo` and `make test`. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench tsan clean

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

# The session tests under ThreadSanitizer.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOAL_TSAN=ON -DSHOAL_BUILD_BENCH=OFF -DSHOAL_BUILD_FUZZ=OFF
	cmake --build build-tsan -j $(JOBS) --target tests_net
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R '^Network|^Session|^Wire|^Net'

clean:
	rm -rf $(BUILD) build-tsan
