# Everything a fresh Debian machine needs: `make run` and `make test`.
#
# Three builds, each in its own directory: the optimised build without the
# sanitizers that `make run` starts and `make bench` measures, the test
# build with AddressSanitizer and UBSan that `make test` runs every test in,
# and the fuzz build (clang, libFuzzer, the same sanitizers) whose targets
# `make test` runs briefly on their seeds and `make fuzz` for longer.
RUN_BUILD  ?= build/run
TEST_BUILD ?= build/test
FUZZ_BUILD ?= build/fuzz
DEMO       ?= demo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
RUN_FLAGS  ?= -DCMAKE_BUILD_TYPE=Release -DZP_SANITIZE=OFF
TEST_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZP_SANITIZE=ON
FUZZ_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZP_SANITIZE=ON -DZP_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14
# How long make fuzz runs each target.
FUZZ_SECONDS ?= 60

PROGRAMS := zpctl zp0copyr zp0000 zp0005 zp0055 zp0050 zp0150 zp0ed zp0sfcn zp0pw zppdf

# make run shows one line a step; the tools' own output goes to this log.
RUN_LOG := $(RUN_BUILD)/make-run.log
QUIETLY := sh tools/quietly.sh $(RUN_LOG)
# The build's own make runs without this one's flags: no "Entering
# directory" lines, no jobserver warnings.
BUILD_ENV := env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL
# Measured: a clean configure and build of the programs, 2 jobs on 2 cores.
FIRST_BUILD := about a minute on 2 cores

# make install puts the optimised build under PREFIX (DESTDIR for a staging
# root); make deb makes the Debian package of the same files.
PREFIX ?= /usr/local

.PHONY: all programs run web test fuzz-targets fuzz bench docs clean install deb

all: programs

# The suite's programs in the optimised build.
programs:
	@sh tools/install-deps.sh $(RUN_LOG)
	@$(QUIETLY) "configuring the optimised build in $(RUN_BUILD)/" cmake -S . -B $(RUN_BUILD) $(RUN_FLAGS)
	@if [ -x $(RUN_BUILD)/bin/zp0000 ]; then what="building the programs"; \
	else what="building the programs (the first build takes $(FIRST_BUILD))"; fi; \
	$(QUIETLY) "$$what" $(BUILD_ENV) cmake --build $(RUN_BUILD) -j $(JOBS) --target $(PROGRAMS)

# The demo installation is made once and kept between runs (rm -rf demo for
# a fresh one); its links to the programs are renewed each time.
run: programs
	@if [ -f $(DEMO)/ZPD000 ]; then \
	$(QUIETLY) "using the demo installation in $(DEMO)/ (rm -rf $(DEMO) for a fresh one)" \
	$(RUN_BUILD)/bin/zpctl init --refresh-programs $(DEMO); \
	else $(QUIETLY) "making the demo installation in $(DEMO)/" $(RUN_BUILD)/bin/zpctl init --demo $(DEMO); fi
	@echo "zp: starting the suite (F1 or \"Quit to the shell\" on the main menu leaves it)"
	@cd $(DEMO) && ./zp0copyr

# The browser gateway zpweb on the demo installation, in the optimised build;
# it says where it serves and how to add a user (WEB_LISTEN for another address).
WEB_LISTEN ?= 127.0.0.1:8080
web: programs
	@$(QUIETLY) "building the browser gateway zpweb" $(BUILD_ENV) cmake --build $(RUN_BUILD) -j $(JOBS) --target zpweb
	@if [ -f $(DEMO)/ZPD000 ]; then \
	$(QUIETLY) "using the demo installation in $(DEMO)/ (rm -rf $(DEMO) for a fresh one)" \
	$(RUN_BUILD)/bin/zpctl init --refresh-programs $(DEMO); \
	else $(QUIETLY) "making the demo installation in $(DEMO)/" $(RUN_BUILD)/bin/zpctl init --demo $(DEMO); fi
	@echo "zp: zpweb serves the demo installation on http://$(WEB_LISTEN)/ (Ctrl-C ends it and its sessions)"
	@echo "zp: add a user first, in another terminal: $(RUN_BUILD)/bin/zpctl web-user -C $(DEMO) add NAME"
	@$(RUN_BUILD)/bin/zpweb -C $(DEMO) --listen $(WEB_LISTEN)

# make test shows one line a step too: the tools' own output goes to this
# log, and what CTest says at its end (each failing test, the summary) is
# shown.
TEST_LOG := $(TEST_BUILD)/make-test.log
TEST_QUIETLY := sh tools/quietly.sh $(TEST_LOG)

test:
	@mkdir -p $(TEST_BUILD) && : >$(TEST_LOG)
	@sh tools/install-deps.sh $(TEST_LOG)
	@$(TEST_QUIETLY) "configuring the test build in $(TEST_BUILD)/ (AddressSanitizer and UBSan)" cmake -S . -B $(TEST_BUILD) $(TEST_FLAGS)
	@$(TEST_QUIETLY) "building the programs and the tests" $(BUILD_ENV) cmake --build $(TEST_BUILD) -j $(JOBS)
	@sh tools/run-tests.sh $(TEST_LOG) $(TEST_BUILD) "running every test (unit tests and end-to-end tests in tmux)" --output-on-failure -j $(JOBS)
	@$(TEST_QUIETLY) "configuring the fuzz build in $(FUZZ_BUILD)/ (clang, libFuzzer)" cmake -S . -B $(FUZZ_BUILD) $(FUZZ_FLAGS)
	@$(TEST_QUIETLY) "building the fuzz targets" $(BUILD_ENV) cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@sh tools/run-tests.sh $(TEST_LOG) $(FUZZ_BUILD) "running each fuzz target briefly on its seeds" --output-on-failure -j $(JOBS)

# The fuzz targets of fuzz/ in their own build.
fuzz-targets:
	@sh tools/install-deps.sh $(FUZZ_BUILD)/install-deps.log
	cmake -S . -B $(FUZZ_BUILD) $(FUZZ_FLAGS)
	$(BUILD_ENV) cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Runs every fuzz target for FUZZ_SECONDS on its seeds and on what earlier
# runs found; an input that breaks one is kept in $(FUZZ_BUILD)/crashes/.
fuzz: fuzz-targets
	@sh fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_BUILD)/fuzz $(FUZZ_BUILD)

# Measures the programs make run starts, in the same optimised build, beside
# dialog and whiptail (installed by bench/run.sh when missing, as root).
bench: programs
	@$(QUIETLY) "building the browser gateway zpweb, which the benchmark measures too" $(BUILD_ENV) cmake --build $(RUN_BUILD) -j $(JOBS) --target zpweb
	@echo "zp: measuring the optimised build in $(RUN_BUILD)/ ($(RUN_FLAGS)); about a quarter of an hour (BENCH_ROUNDS=4 for a quick look)"
	@BIN=$(abspath $(RUN_BUILD))/bin sh bench/run.sh

# The pictures of every screen in docs/screens/ and their gallery page: the
# end-to-end tests that compare screens with pictures draw them instead, from
# the programs of the optimised build (and the terminal tests' probe).
docs: programs
	@$(QUIETLY) "building the terminal probe of the end-to-end tests" $(BUILD_ENV) cmake --build $(RUN_BUILD) -j $(JOBS) --target zpscreentest
	@sh tools/docs.sh $(RUN_BUILD)/bin $(RUN_BUILD)/docs

# The programs in PREFIX/lib/zp, zpctl (and zpweb) in PREFIX/bin, the manual
# pages in PREFIX/share/man.
install: programs
	@$(QUIETLY) "building what is installed" $(BUILD_ENV) cmake --build $(RUN_BUILD) -j $(JOBS) --target installed_files
	@$(QUIETLY) "installing under $(DESTDIR)$(PREFIX)" cmake --install $(RUN_BUILD) --prefix $(PREFIX)

# The Debian package, in $(RUN_BUILD)/deb/.
deb: programs
	@$(QUIETLY) "building what is packaged" $(BUILD_ENV) cmake --build $(RUN_BUILD) -j $(JOBS) --target installed_files
	@rm -f $(RUN_BUILD)/deb/*.deb
	@$(QUIETLY) "making the Debian package in $(RUN_BUILD)/deb/" sh -c 'cd $(RUN_BUILD) && cpack --config CPackConfig.cmake'
	@echo "zp: $$(ls $(RUN_BUILD)/deb/*.deb)"

clean:
	rm -rf build $(RUN_BUILD) $(TEST_BUILD) build-bench
