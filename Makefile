# The newcomer's commands: `make run` and `make test`. Both install what is
# missing from Debian's packages first (as root; otherwise they say what to
# install), then configure and build with CMake presets.

# Debian packages the build and the tests need.
DEPS := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev

PRESET ?= default
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean asan

all: build

deps:
	@missing=""; \
	for p in $(DEPS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them with: sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi

configure: deps
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

asan:
	$(MAKE) test PRESET=asan

bench: build
	@for b in $(BUILD_DIR)/bench/*; do echo "== $$b"; $$b; done

# For now: the GPS daemon on a demo device root, fed from a sample NMEA file.
run: build
	tools/demo-daemon.sh $(BUILD_DIR)/bin

clean:
	rm -rf build build-asan
