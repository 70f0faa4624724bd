# Front door: `make run` and `make test` do all the set-up on a Debian machine.

PROGRAM ?= plasma-tricks
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
# The terminal key decoder's fuzz targets once more without sanitizers, where a
# plain crash shows.
FUZZ_PLAIN_DIR ?= build-fuzz-plain
WEB_DIR ?= build-web
# Seconds of fuzzing in `make test` (each target), and in `make fuzz` (0: until interrupted).
FUZZ_SMOKE_TIME ?= 15
FUZZ_TIME ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ARGS ?=

export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1

.PHONY: all deps configure build run test test-format test-tidy test-release test-sanitize test-fuzz test-web fuzz bench web clean

all: build

# The Debian packages each goal needs, as groups of scripts/packages.txt; one
# `deps` installs those of every goal given (make deps alone: all of them,
# make deps DEPS_FOR=web: those of make web). `make run` installs only what
# building and running the programs needs.
DEPS_FOR ?= $(or $(MAKECMDGOALS),all)
deps_of_run := run
deps_of_configure := run test bench package
deps_of_build := $(deps_of_configure)
deps_of_all := $(deps_of_configure)
deps_of_bench := $(deps_of_configure)
deps_of_test-release := $(deps_of_configure) web
deps_of_test-sanitize := run test
deps_of_test-fuzz := run test fuzz
deps_of_fuzz := run fuzz
deps_of_package := run package
deps_of_test-package := run package
deps_of_web := run web
deps_of_test-web := $(deps_of_configure) web
deps_of_test := run test bench package fuzz web
deps_of_test-format := test
deps_of_deps := run test bench package fuzz web
DEPS_GROUPS = $(sort $(foreach goal,$(DEPS_FOR),$(deps_of_$(goal))))

deps:
	@./scripts/install-deps.sh $(DEPS_GROUPS)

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

# The whole tree, tests and benchmarks included (also after `make run`, which
# configures a new tree without them).
build: configure
	cmake -DPLASMA_BUILD_TESTS=ON -DPLASMA_BUILD_BENCH=ON $(CMAKE_FLAGS) $(BUILD_DIR) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The programs: every directory with a main sequence of its own.
PROGRAMS := $(patsubst %/main.cpp,%,$(sort $(wildcard plasma-*/main.cpp)))

# Builds only the program it runs, and says only what it builds and what
# fails: no chatter when there is nothing to do, and with nothing to rebuild
# neither CMake nor the build tool is started. A new tree is configured
# without the tests and benchmarks, whose libraries `make run` does not
# install.
run:
	@case " $(PROGRAMS) " in *" $(PROGRAM) "*) ;; *) \
	  echo "make run: there is no program '$(PROGRAM)'; PROGRAM is one of: $(PROGRAMS)" >&2; exit 2;; esac
	@./scripts/install-deps.sh $(DEPS_GROUPS)
	@./scripts/quiet-build.sh --output $(BUILD_DIR)/$(PROGRAM)/$(PROGRAM) $(BUILD_DIR) $(PROGRAM) $(JOBS) \
	  -DCMAKE_BUILD_TYPE=Release -DPLASMA_WERROR=ON -DPLASMA_BUILD_TESTS=OFF -DPLASMA_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	@$(BUILD_DIR)/$(PROGRAM)/$(PROGRAM) $(ARGS)

# The whole suite, in the release build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of every fuzz target, the Debian
# package, and the web page in headless Chromium.
test: test-format test-tidy test-release test-sanitize test-fuzz test-package test-web

# Each suite runs with a TMPDIR of its own, which must be empty afterwards,
# with none of the run's processes left; only failures are shown in full.
SUITE = python3 tests/support/run_suite.py

# The tree as .clang-format has it.
test-format: deps
	@echo "== the format of the C and C++ files"
	@./scripts/check-format.sh

# The checks of .clang-tidy, over the release build's compile commands.
test-tidy: configure
	@echo "== clang-tidy over the C++ files"
	@cmake $(BUILD_DIR) >/dev/null
	@./scripts/check-tidy.sh $(BUILD_DIR) $(JOBS)

test-release: configure
	@echo "== release build and tests"
	@cmake $(BUILD_DIR) >/dev/null
	@$(SUITE) build $(BUILD_DIR) $(JOBS)
	@$(SUITE) ctest $(BUILD_DIR) $(JOBS)

test-sanitize: deps $(SANITIZE_DIR)/CMakeCache.txt
	@echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
	@cmake $(SANITIZE_DIR) >/dev/null
	@$(SUITE) build $(SANITIZE_DIR) $(JOBS)
	@$(SUITE) ctest $(SANITIZE_DIR) $(JOBS)

test-fuzz: deps $(FUZZ_DIR)/CMakeCache.txt $(FUZZ_PLAIN_DIR)/CMakeCache.txt
	@echo "== fuzz targets, $(FUZZ_SMOKE_TIME) s each"
	@$(SUITE) build $(FUZZ_DIR) $(JOBS)
	@FUZZ_SEED=1 ./scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SMOKE_TIME)
	@$(SUITE) build $(FUZZ_PLAIN_DIR) $(JOBS) fuzz_terminal_keys fuzz_terminal_sequences
	@FUZZ_SEED=1 ./scripts/fuzz.sh $(FUZZ_PLAIN_DIR) $(FUZZ_SMOKE_TIME)

# The Debian package, $(PACKAGE_DIR)/plasma_*.deb, built from debian/ as
# Debian builds its packages (dpkg-buildpackage: debhelper, CMake, the flags
# of dpkg-buildflags with all hardening on), in a copy of the source tree of
# its own: the files git tracks or would track, as a clean clone has them.
PACKAGE_DIR ?= build-package
.PHONY: package test-package clean-package

package: deps
	@echo "== the Debian package"
	@rm -rf $(PACKAGE_DIR)
	@mkdir -p $(PACKAGE_DIR)/plasma
	@git ls-files -z --cached --others --exclude-standard | \
	  tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C $(PACKAGE_DIR)/plasma
	@cd $(PACKAGE_DIR)/plasma && DEB_BUILD_OPTIONS=parallel=$(JOBS) dpkg-buildpackage -us -uc -b >../build.log 2>&1 || \
	  { tail -n 40 ../build.log >&2; echo "make package: dpkg-buildpackage failed ($(PACKAGE_DIR)/build.log)" >&2; exit 1; }
	@ls $(PACKAGE_DIR)/*.deb

# The package installed into a scratch root and checked there.
test-package: package
	@bash packaging/tests/package_test.sh $(PACKAGE_DIR)

clean: clean-package
clean-package:
	rm -rf $(PACKAGE_DIR)

# As long as it is given: make fuzz FUZZ_TIME=3600 (default: until interrupted).
fuzz: deps $(FUZZ_DIR)/CMakeCache.txt
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	./scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_TIME)

# Release build, the benchmarks of the frame functions on one core, the
# parallel renderer on several, the backends, the whole programs run headless
# on the same core, and the tables of the results (bench/run.sh). BENCH_CORE
# is the core of the one-core runs, BENCH_CORES the cores of the parallel
# renderer's curve: by default the idlest core and the eight idlest cores,
# chosen once at the start of the run. The report takes the fastest of the
# repetitions.
BENCH_OUT ?= $(BUILD_DIR)/bench-results
BENCH_ARGS ?= --benchmark_repetitions=5
BENCH_CORE ?=
BENCH_CORES ?=

bench: build
	@BENCH_CORE='$(BENCH_CORE)' BENCH_CORES='$(BENCH_CORES)' BENCH_ARGS='$(BENCH_ARGS)' \
	  ./bench/run.sh $(BUILD_DIR) $(BENCH_OUT)

# The page and the four programs as WebAssembly (Emscripten from Debian, no
# ports), in $(WEB_DIR)/site: a folder for any static web server.
export NODE_PATH ?= /usr/share/nodejs
web: deps
	emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release -DPLASMA_WERROR=ON \
	  -DPLASMA_BUILD_TESTS=OFF -DPLASMA_BUILD_BENCH=OFF -DPLASMA_WINDOW=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(WEB_DIR) -j $(JOBS)
	./platform/display/web/make-site.sh $(WEB_DIR) $(WEB_DIR)/site

# The web build's vector forms against their plain forms under node, then the
# page in headless Chromium: every program's text, keys and frames against the
# native frame functions (web_frame_reference of the release build).
test-web: build
	@if command -v emcmake >/dev/null 2>&1 && command -v chromium >/dev/null 2>&1; then \
	  $(MAKE) --no-print-directory web && \
	  for t in $(WEB_DIR)/plasma-*/plasma_*_web_forms_test.js; do node $$t || exit 1; done && \
	  python3 platform/display/web/tests/browser_test.py $(WEB_DIR)/site $(BUILD_DIR)/tests/end_to_end/web_frame_reference; \
	else \
	  echo "test-web: SKIPPED, no web toolchain (emscripten, node-acorn, chromium; make deps installs them)"; \
	fi

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(FUZZ_PLAIN_DIR) $(WEB_DIR)
