# Veltra: `make demo` and `make test` set up everything they need on a fresh machine.
PYTHON ?= python3
BUILD_DIR ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build install test test-cpp test-python demo clean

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

clean:
	rm -rf $(BUILD_DIR) _skbuild dist *.egg-info
