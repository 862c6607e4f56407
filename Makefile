# SPDX-License-Identifier: GPL-3.0-or-later
# Everything a fresh Debian 12 machine needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
TESTBUILD ?= build-test
DEBBUILD ?= build-deb

.PHONY: deps build run test tsan demo bench fuzz format clean install uninstall deb

# `make install` puts the program, its desktop entry and its icon under PREFIX;
# `sudo make install PREFIX=/usr/local` installs it for everyone.
PREFIX ?= $(HOME)/.local
# One record per prefix, so that each install can be undone on its own. Worked out by the shell:
# make's own path functions split a prefix with a space in it.
PREFIXDIR = prefix=$$(realpath -m -- "$(PREFIX)") && manifest="$(BUILD)/installed$$(printf %s "$$prefix" | tr / -).txt"

# Each target installs the Debian packages of its own purpose: running needs no test tools.
deps:
	@./scripts/install-deps.sh run

# Everything the install rules take, the manual page included, not only the program.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMARIS_TESTS=OFF
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/Tolmaris

test:
	@./scripts/install-deps.sh test
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLMARIS_SANITIZE=ON
	cmake --build $(TESTBUILD) -j$(JOBS)
	cd $(TESTBUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j$(JOBS) --timeout 600

# The tests that start threads, built with ThreadSanitizer in a folder of their own (it cannot be
# combined with AddressSanitizer). Debian's Qt is not built with it: the checker leaves out the
# calls that Qt's own code makes into the C library (its copies, its new and delete, which it
# hands between its threads through locks the checker cannot see), and tests/tsan.supp names the
# other reports inside Qt that come from that alone; any other fails the run. Every access made
# by our code is checked. The tests start their stalling file system with posix_spawn, whose
# child runs a program at once; the checker counts that as a fork and would otherwise end the
# test at its next thread.
TSANBUILD ?= build-tsan
tsan:
	@./scripts/install-deps.sh test
	cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLMARIS_TSAN=ON
	cmake --build $(TSANBUILD) -j$(JOBS) --target thread_tests
	cd $(TSANBUILD) && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp ignore_noninstrumented_modules=1 die_after_fork=0 halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
		ctest -L threads --output-on-failure --timeout 900

demo: build
	./scripts/demo.sh ./$(BUILD)/Tolmaris

bench:
	@./scripts/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLMARIS_TESTS=OFF -DTOLMARIS_GUI=ON -DTOLMARIS_BENCH=ON
	cmake --build build-bench -j$(JOBS)
	for b in build-bench/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

FUZZTIME ?= 60
fuzz:
	@./scripts/install-deps.sh fuzz
	CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMARIS_TESTS=OFF -DTOLMARIS_GUI=OFF -DTOLMARIS_FUZZ=ON
	cmake --build build-fuzz -j$(JOBS)
	for f in build-fuzz/fuzz/fuzz_*; do if [ -f "$$f" ] && [ -x "$$f" ]; then \
		n=$$(basename "$$f"); n=$${n#fuzz_}; mkdir -p "build-fuzz/corpus/$$n"; \
		"$$f" -max_total_time=$(FUZZTIME) -max_len=65536 "build-fuzz/corpus/$$n" $$(ls -d "fuzz/seeds/$$n" 2>/dev/null) || exit 1; fi; done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

install: build
	$(PREFIXDIR) && cmake --install $(BUILD) --prefix "$$prefix" && cp $(BUILD)/install_manifest.txt "$$manifest"

uninstall:
	$(PREFIXDIR) && cmake -DMANIFEST="$$manifest" -P cmake/uninstall.cmake

# $(DEBBUILD)/tolmaris_VERSION_amd64.deb, for `sudo apt-get install ./$(DEBBUILD)/tolmaris_*.deb`.
# Compiled with Debian's own hardening flags, as a Debian build of it would be.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get
deb:
	@./scripts/install-deps.sh deb
	cmake -S . -B $(DEBBUILD) -DCMAKE_BUILD_TYPE=Release -DTOLMARIS_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build $(DEBBUILD) -j$(JOBS)
	cd $(DEBBUILD) && cpack -G DEB

# The program's own files are never build output: a portable install's data file in $(BUILD)
# stays where it is.
clean:
	rm -rf $(TESTBUILD) $(TSANBUILD) build-bench build-fuzz $(DEBBUILD)
	if [ -d $(BUILD) ]; then find $(BUILD) -mindepth 1 -maxdepth 1 ! -name Tolmaris.ini ! -name TolmarisBak.ini \
		! -name 'Tolmaris-unreadable-*.ini' ! -name Registry -exec rm -rf {} +; fi
