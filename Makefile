# Everything a fresh Debian machine needs: `make run` and `make test`.
BUILD   ?= build
DEMO    ?= demo
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZP_SANITIZE=ON

.PHONY: all deps configure build programs run test bench clean

PROGRAMS := zpctl zp0copyr zp0000 zp0005 zp0055 zp0050 zp0150 zp0ed zp0sfcn zp0pw

all: build

deps:
	@sh tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the suite's programs, for `make run`.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# The demo installation is made once and kept between runs.
$(DEMO)/ZPD000: | programs
	$(BUILD)/bin/zpctl init --demo $(DEMO)

run: programs $(DEMO)/ZPD000
	@$(BUILD)/bin/zpctl init --refresh-programs $(DEMO) >/dev/null
	cd $(DEMO) && ASAN_OPTIONS=detect_leaks=0 ./zp0copyr

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Measured on an optimised build without the sanitizers of the test build.
BENCH_BUILD ?= build-bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZP_SANITIZE=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	BIN=$(abspath $(BENCH_BUILD))/bin sh bench/run.sh

clean:
	rm -rf $(BUILD)
