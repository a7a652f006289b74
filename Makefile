# Veltra: `make demo` and `make test` set up everything they need on a fresh machine.
PYTHON ?= python3
BUILD_DIR ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build install test test-cpp test-python demo bench clean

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

demo: install
	./scripts/demo $(PYTHON)

# Ratio benchmarks, in a Release build of their own.
bench: deps
	cmake -S . -B $(BUILD_DIR)-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELTRA_BUILD_BENCH=ON -DVELTRA_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-bench -j $(JOBS) --target veltra_bench_raw_scan veltra_bench_structure_tree
	$(BUILD_DIR)-bench/veltra_bench_raw_scan 32 5
	$(BUILD_DIR)-bench/veltra_bench_structure_tree 100000 5

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench _skbuild dist *.egg-info
