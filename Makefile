# make run    install what is missing, build, start Audimark
# make test   install what is missing, build, run every test
# make bench  build and run the benchmarks (BENCH_FLAGS=--benchmark_format=json for JSON)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test bench build build-test deps deps-test

run: deps build
	./$(BUILD)/audimark

test: deps-test build-test
	ctest --test-dir $(BUILD) --output-on-failure --timeout 900

bench: deps-test
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DAUDIMARK_TESTS=OFF -DAUDIMARK_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	./$(BUILD)-bench/bench/audimark_bench $(BENCH_FLAGS)

deps:
	scripts/install-deps

deps-test:
	scripts/install-deps --test

build:
	cmake -S . -B $(BUILD) -DAUDIMARK_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target audimark

build-test:
	cmake -S . -B $(BUILD) -DAUDIMARK_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
