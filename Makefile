# make run      install what is missing, build, start Audimark
# make test     install what is missing, build, run every test
# make bench    build and run the benchmarks (BENCH_FLAGS=--json for JSON; STRESS_SECONDS=60)
# make windows  cross-build for Windows: build-windows/audimark-windows-x86_64.zip
# make package  the Debian package: build/audimark_<version>_<arch>.deb
# make fuzz     the clipboard reader and its round trip under libFuzzer for 60 s (FUZZ_SECONDS)
# make steady SUITE=e2e.Columns N=10   one suite N times in a row, stopping at the first failure
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test steady sanitize sanitize-build sanitize-run fuzz fuzz-build fuzz-run bench build build-test deps deps-test windows wine-prefix package

run: deps build
	./$(BUILD)/audimark

test: deps-test
	BUILD=$(BUILD) JOBS=$(JOBS) scripts/run-tests

# Proves a suite steady: SUITE is a CTest name (`ctest --test-dir build -N`
# lists them: unit tests by name, e2e.<Suite> for each end-to-end suite,
# which takes in the entries split from it, e2e.<Suite>.<Test>).
SUITE ?= e2e.Columns
N ?= 10
steady: deps-test build-test
	ctest --test-dir $(BUILD) --output-on-failure --timeout 1500 -R '^$(SUITE)(\..+)?$$' --repeat until-fail:$(N)

# The unit tests, the concurrency stress test among them, under
# AddressSanitizer with UndefinedBehaviorSanitizer, then ThreadSanitizer.
# At -O1, as the sanitizers advise, with line tables for their reports.
# Built with Clang, which compiles them in two thirds of GCC's time; a tree
# configured for another compiler is made anew, since CMake would drop the
# sanitizer options with the compiler's cache. Each run is one process: a
# process per test would start the sanitizers' runtime for every test.
SANITIZED = -DAUDIMARK_E2E=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1' \
  -DCMAKE_CXX_COMPILER=clang++
sanitize: sanitize-build
	$(MAKE) --no-print-directory sanitize-run

sanitize-build: deps-test
	for tree in $(BUILD)-asan $(BUILD)-tsan; do \
	  grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' $$tree/CMakeCache.txt || rm -rf $$tree; done
	cmake -S . -B $(BUILD)-asan -DAUDIMARK_SANITIZE=address,undefined $(SANITIZED)
	cmake --build $(BUILD)-asan -j $(JOBS) --target audimark_unit_tests
	cmake -S . -B $(BUILD)-tsan -DAUDIMARK_SANITIZE=thread $(SANITIZED)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target audimark_unit_tests

sanitize-run:
	$(BUILD)-asan/tests/audimark_unit_tests --gtest_brief=1
	TSAN_OPTIONS=halt_on_error=1 $(BUILD)-tsan/tests/audimark_unit_tests --gtest_brief=1

FUZZ_SECONDS ?= 60

# The clipboard's reader under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, from the seeds in tests/fuzz/corpus; every
# table it reads must come back the same through the writer. What it finds
# new stays in the build tree. A crash, a sanitizer report or a broken
# check fails the run.
fuzz: fuzz-build
	$(MAKE) --no-print-directory fuzz-run

fuzz-build: deps-test
	cmake -S tests/fuzz -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD)-fuzz -j $(JOBS)

fuzz-run:
	mkdir -p $(BUILD)-fuzz/corpus
	$(abspath $(BUILD))-fuzz/earlier_table_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -print_final_stats=1 \
	  $(BUILD)-fuzz/corpus tests/fuzz/corpus

STRESS_SECONDS ?= 60

bench: deps-test
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DAUDIMARK_TESTS=ON -DAUDIMARK_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS) --target audimark_bench audimark_stress audimark_startup audimark_activity audimark_plain_client audimark_buffer_paths audimark_e2e_tests
	./$(BUILD)-bench/bench/audimark_bench $(BENCH_FLAGS)
	./$(BUILD)-bench/bench/audimark_stress $(STRESS_SECONDS)
	./$(BUILD)-bench/bench/audimark_startup
	./$(BUILD)-bench/bench/audimark_activity
	./$(BUILD)-bench/bench/audimark_plain_client
	./$(BUILD)-bench/bench/audimark_buffer_paths --rounds=1
	$(MAKE) --no-print-directory windows
	AUDIMARK_E2E_LOG_UNDERFLOWS=1 ./$(BUILD)-bench/tests/audimark_e2e_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_*' \
	  | grep -E 'figures|OK \]|FAILED \]'

deps:
	scripts/install-deps

# make test installs what is missing before it starts, and tells the
# builder's two parts, which run at once, not to run apt again (DEPS_DONE=1).
deps-test:
ifndef DEPS_DONE
	scripts/install-deps --test
endif

build:
	cmake -S . -B $(BUILD) -DAUDIMARK_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target audimark

# The benchmarks are built with the tests, so that they cannot rot unseen;
# only `make bench` runs them.
build-test:
	cmake -S . -B $(BUILD) -DAUDIMARK_TESTS=ON -DAUDIMARK_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# A Wine prefix made ahead, which the Windows suite copies when
# AUDIMARK_E2E_WINE_PREFIX names it (make test does so).
WINE_PREFIX = $(abspath $(BUILD))/wine-prefix
wine-prefix: deps-test
	rm -rf $(WINE_PREFIX)
	DISPLAY= WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= timeout 300 wineboot -i
	WINEPREFIX=$(WINE_PREFIX) timeout 60 wineserver -w

# SDL2 is built once per build tree and version of our change to it; later
# runs rebuild Audimark only.
windows: deps-test
	scripts/build-windows build-windows

package: deps-test
	cmake -S . -B $(BUILD) -DAUDIMARK_TESTS=ON -DAUDIMARK_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target audimark audimark_docs
	cd $(BUILD) && cpack -G DEB
