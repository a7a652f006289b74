# SPDX-License-Identifier: Apache-2.0
# Veltra: `make demo` and `make test` set up everything they need on a fresh machine.
PYTHON ?= python3
BUILD_DIR ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build install test test-cpp test-python demo bench clean fuzz test-asan wheel wheels check-wheel damage-check

all: build

deps:
	PYTHON=$(PYTHON) ./scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds the extension module through pip (scikit-build-core) into the current Python.
install: deps
	$(PYTHON) -m pip install --quiet --disable-pip-version-check --root-user-action=ignore --no-build-isolation .

test-cpp: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-python: install
	./scripts/run-pytest $(PYTHON)

test: test-cpp test-python

# The source distribution and the manylinux wheel for $(PYTHON) with its third-party
# notices, and the wheel's SBOM, in dist/ (built in build-wheel/); check-wheel installs
# that wheel in a fresh venv and checks it there.
wheel: deps
	./scripts/build-wheel $(PYTHON)

check-wheel: wheel
	./scripts/check-wheel $(PYTHON)

# The wheel of every supported CPython found on the machine (scripts/find-pythons), each
# with its notices and SBOM, installed offline in a fresh venv of its Python and checked.
wheels: deps
	./scripts/build-wheels

demo: install
	./scripts/demo $(PYTHON)

# Ratio benchmarks, in a Release build of their own, then the installed module against
# `qpdf --check` and reading the bytes (bench/README.md says what each compares).
BENCH_LONG_FILES = $(wildcard ../shared/realworld/libreoffice-*/long-reference-manual.pdf) \
  $(wildcard ../shared/realworld/debian-shipped/hwemoji-assets.pdf ../shared/realworld/ghostscript-*/bash-manual.pdf)
bench: install
	cmake -S . -B $(BUILD_DIR)-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_BENCH=ON -DVELTRA_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-bench -j $(JOBS) --target veltra_bench_raw_scan veltra_bench_structure_tree veltra_bench_content veltra_bench_stages
	for megabytes in 8 32 96; do $(BUILD_DIR)-bench/veltra_bench_raw_scan $$megabytes 3; done
	$(BUILD_DIR)-bench/veltra_bench_structure_tree 100000 5
	$(BUILD_DIR)-bench/veltra_bench_content 50 3
	if [ -f ../shared/realworld/libreoffice-pdfa2b/long-reference-manual.pdf ]; then \
	  $(BUILD_DIR)-bench/veltra_bench_stages ../shared/realworld/libreoffice-pdfa2b/long-reference-manual.pdf 3 2b; fi
	$(PYTHON) bench/scaling.py --repeat 3
	if [ -d ../shared/corpus ]; then $(PYTHON) bench/corpus.py ../shared/corpus --jobs 1 | tail -2; fi
	if [ -n "$(BENCH_LONG_FILES)" ]; then $(PYTHON) bench/speed.py --repeat 3 --no-generated $(BENCH_LONG_FILES); fi
	$(PYTHON) bench/big_files.py $(wildcard ../shared/realworld/libreoffice-pdfa2b/long-reference-manual.pdf)

# The C++ unit tests and fuzz replays under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(BUILD_DIR)-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVELTRA_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS="-O1 -fno-sanitize-recover=all"
	cmake --build $(BUILD_DIR)-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_DIR)-asan --output-on-failure -j $(JOBS)

# Damaged copies of fuzz/seeds/pdf and ../shared PDFs through the installed module, in
# worker processes under a memory cap and a time limit (fuzz/damage.py); failing inputs
# are kept in fuzz/regressions/damaged/. DAMAGE_COUNT=20000 for a long run.
DAMAGE_COUNT ?= 2000
damage-check:
	$(PYTHON) fuzz/damage.py --count $(DAMAGE_COUNT)

# libFuzzer with ASan/UBSan (clang): each target runs FUZZ_SECONDS from its seeds and
# regression inputs; the growing corpus stays in $(FUZZ_BUILD_DIR)/corpus and crash
# inputs land in $(FUZZ_BUILD_DIR)/artifacts (copy each into fuzz/regressions/<target>/).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= validate_pdf_bytes is_pdf_compliant_bytes parse_xmp scan_raw_syntax
FUZZ_BUILD_DIR ?= $(BUILD_DIR)-fuzz
FUZZ_FLAGS ?=
fuzz: deps
	./scripts/install-fuzz-deps
	CXX=clang++-19 cmake -S . -B $(FUZZ_BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELTRA_SANITIZE=ON -DVELTRA_LIBFUZZER=ON \
	  -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=all -fsanitize=fuzzer-no-link -Wno-deprecated-declarations"
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) $(foreach t,$(FUZZ_TARGETS),--target veltra_fuzz_$(t))
	set -e; for t in $(FUZZ_TARGETS); do \
	  seeds=pdf; [ $$t = parse_xmp ] && seeds=xmp; \
	  mkdir -p $(FUZZ_BUILD_DIR)/corpus/$$t $(FUZZ_BUILD_DIR)/artifacts/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(FUZZ_BUILD_DIR)/fuzz/veltra_fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD_DIR)/artifacts/$$t/ $(FUZZ_FLAGS) \
	    $(FUZZ_BUILD_DIR)/corpus/$$t fuzz/seeds/$$seeds fuzz/regressions/$$t; \
	done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(BUILD_DIR)-asan $(BUILD_DIR)-fuzz build-wheel _skbuild dist *.egg-info
