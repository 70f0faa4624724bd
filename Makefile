# Front door: `make run` and `make test` do all the set-up on a Debian machine.

PROGRAM ?= plasma-tricks
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
# The terminal key decoder's fuzz target once more without sanitizers, where a
# library's plain crash shows.
FUZZ_PLAIN_DIR ?= build-fuzz-plain
# Seconds of fuzzing in `make test` (each target), and in `make fuzz` (0: until interrupted).
FUZZ_SMOKE_TIME ?= 15
FUZZ_TIME ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ARGS ?=

export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1

.PHONY: all deps configure build run test test-release test-sanitize test-fuzz fuzz bench clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DPLASMA_WERROR=ON $(CMAKE_FLAGS)

$(SANITIZE_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLASMA_WERROR=ON \
	  -DPLASMA_SANITIZE=address,undefined -DPLASMA_BUILD_BENCH=OFF $(CMAKE_FLAGS)

$(FUZZ_DIR)/CMakeCache.txt: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLASMA_FUZZ=ON \
	  -DPLASMA_SANITIZE=address,undefined -DPLASMA_BUILD_TESTS=OFF -DPLASMA_BUILD_BENCH=OFF $(CMAKE_FLAGS)

$(FUZZ_PLAIN_DIR)/CMakeCache.txt: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_PLAIN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLASMA_FUZZ=ON \
	  -DPLASMA_BUILD_TESTS=OFF -DPLASMA_BUILD_BENCH=OFF $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/CMakeCache.txt

# Configuring again is cheap and picks up program directories that appeared.
build: configure
	cmake $(BUILD_DIR) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/$(PROGRAM)/$(PROGRAM) $(ARGS)

# The whole suite, in the release build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of every fuzz target.
test: test-release test-sanitize test-fuzz test-package

test-release: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps $(SANITIZE_DIR)/CMakeCache.txt
	cmake $(SANITIZE_DIR) >/dev/null
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

test-fuzz: deps $(FUZZ_DIR)/CMakeCache.txt $(FUZZ_PLAIN_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	FUZZ_SEED=1 ./scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SMOKE_TIME)
	cmake --build $(FUZZ_PLAIN_DIR) -j $(JOBS) --target fuzz_terminal_keys
	FUZZ_SEED=1 ./scripts/fuzz.sh $(FUZZ_PLAIN_DIR) $(FUZZ_SMOKE_TIME)

# The Debian package, $(PACKAGE_DIR)/plasma_*.deb, built as Debian builds its
# packages: installed under /usr, with the compiler and linker flags of
# dpkg-buildflags, all hardening on.
PACKAGE_DIR ?= build-package
.PHONY: package test-package clean-package

$(PACKAGE_DIR)/CMakeCache.txt: | deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DPLASMA_WERROR=ON \
	  -DPLASMA_BUILD_TESTS=OFF -DPLASMA_BUILD_BENCH=OFF $(CMAKE_FLAGS)

package: deps $(PACKAGE_DIR)/CMakeCache.txt
	cmake $(PACKAGE_DIR) >/dev/null
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB

# The package installed into a scratch root and checked there.
test-package: package
	bash packaging/tests/package_test.sh $(PACKAGE_DIR)

clean: clean-package
clean-package:
	rm -rf $(PACKAGE_DIR)

# As long as it is given: make fuzz FUZZ_TIME=3600 (default: until interrupted).
fuzz: deps $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	./scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_TIME)

# Release build, the benchmarks of the frame functions, the whole programs
# run headless, and one table of the results.
BENCH_OUT ?= $(BUILD_DIR)/bench-results
BENCH_ARGS ?= --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

bench: build
	@mkdir -p $(BENCH_OUT)
	@echo "Running the benchmarks (details in $(BENCH_OUT)/frames.txt) ..."
	./$(BUILD_DIR)/bench/plasma_bench $(BENCH_ARGS) --benchmark_out=$(BENCH_OUT)/frames.json \
	  --benchmark_out_format=json > $(BENCH_OUT)/frames.txt 2>&1
	@if [ -x $(BUILD_DIR)/bench/plasma_bench_backends ]; then \
	  echo "Running the backend benchmarks ..."; \
	  ./$(BUILD_DIR)/bench/plasma_bench_backends $(BENCH_ARGS) --benchmark_out=$(BENCH_OUT)/backends.json \
	    --benchmark_out_format=json > $(BENCH_OUT)/backends.txt 2>&1; \
	else rm -f $(BENCH_OUT)/backends.json; fi
	@echo "Running the programs headless ..."
	python3 bench/whole_program.py $(BUILD_DIR) $(BENCH_OUT)/whole_program.json
	@python3 bench/report.py $(BENCH_OUT)/frames.json $(BENCH_OUT)/whole_program.json \
	  $$(ls $(BENCH_OUT)/backends.json 2>/dev/null)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(FUZZ_PLAIN_DIR)
