# The newcomer's commands: `make run` and `make test`. Both install what is
# missing from Debian's packages first (as root; otherwise they say what to
# install), then configure and build with CMake presets.

# Debian packages the build and the tests need.
DEPS := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libxml2-dev libxml2-utils gpsbabel
# ... and, only for `make device` and `make test-device`, the ARM cross
# compiler, qemu-user to run ARM programs here, and GoogleTest's sources.
DEPS_DEVICE := $(DEPS) g++-arm-linux-gnueabi qemu-user googletest busybox zip unzip
# ... and, only for `make bench-daemon`, gpsdecode to compare the NMEA parser
# with and valgrind to count the instructions of one daemon turn.
DEPS_BENCH_DAEMON := gpsd-clients valgrind
# `make run` needs only what the simulator is built from: the compiler and
# CMake, libpng (screenshots), libxml2 (configure reads the GPX tools' build)
# and SDL2 for the window (without it the simulator runs headless); no test
# or benchmark library, no gpsbabel. `make test-sim` adds the test packages,
# a virtual X server and xdotool to click into that window.
DEPS_RUN := cmake ninja-build g++ pkg-config libpng-dev libxml2-dev libsdl2-dev
DEPS_SIM := $(DEPS) libsdl2-dev xvfb xdotool
# ... and, only for `make fuzz`, clang with libFuzzer; for `make valgrind`,
# valgrind.
DEPS_FUZZ := $(DEPS) clang libclang-rt-14-dev python3
DEPS_VALGRIND := $(DEPS) valgrind
# ... and, only for `make test-kernel`, QEMU's ARM system emulator, the device
# tree compiler and the FAT tools for the card image. The ARM kernel and
# busybox are Debian packages too, downloaded and unpacked, never installed.
DEPS_KERNEL := $(DEPS_DEVICE) qemu-system-arm device-tree-compiler dosfstools mtools python3

PRESET ?= default
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: all deps deps-device configure build test test-sim run run-daemon bench bench-daemon clean asan device dist test-device fuzz stress valgrind test-kernel test-kernel-cuts

all: build

# Installs the Debian packages of $(1) that are missing, and only those,
# with apt's own output: what it installs, and what else
# it must bring or upgrade for them, is on the screen.
define install_missing
	@missing=""; \
	for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing the missing Debian packages:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them with: sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(DEPS))

deps-device:
	$(call install_missing,$(DEPS_DEVICE))

configure: deps
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# The simulator's window tests (label "sim") need an X server: test-sim.
test: build
	ctest --preset $(PRESET) -j $(JOBS) -LE sim

# The simulator in a window on Xvfb, clicked with xdotool.
test-sim:
	$(call install_missing,$(DEPS_SIM))
	$(MAKE) build PRESET=default
	ctest --preset default -L sim

# Each fuzz target for FUZZ_SECONDS, after replaying its kept crash inputs.
FUZZ_SECONDS ?= 60
fuzz:
	$(call install_missing,$(DEPS_FUZZ))
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

# The kill and power-loss tests of recording, STRESS_SECONDS each.
STRESS_SECONDS ?= 60
stress: build
	SELVARO_STRESS_SECONDS=$(STRESS_SECONDS) ctest --test-dir $(BUILD_DIR) -L stress --output-on-failure

# The black-box tests with every program under valgrind's memcheck.
valgrind: build
	$(call install_missing,$(DEPS_VALGRIND))
	SELVARO_EXEC_WRAPPER="valgrind --error-exitcode=99 -q --leak-check=no" \
	  ctest --test-dir $(BUILD_DIR) -L blackbox -LE sim -j $(JOBS) --output-on-failure

asan:
	$(MAKE) test PRESET=asan

bench: build
	@for b in $(BUILD_DIR)/bench/*; do echo "== $$b"; $$b; done

# The daemon's parser beside gpsdecode, and the instructions of one turn.
bench-daemon: build
	$(call install_missing,$(DEPS_BENCH_DAEMON))
	tools/bench-daemon.sh $(BUILD_DIR)

# The whole system on this desktop: selvaro-sim on ./sim-root, in a window
# (headless, writing sim-root/screen.png, without a display). SIM_ARGS go to
# selvaro-sim, e.g. make run SIM_ARGS="--rate 10".
# Builds only what the simulator starts (target `sim`), not the tests.
run:
	$(call install_missing,$(DEPS_RUN))
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target sim
	$(BUILD_DIR)/bin/selvaro-sim $(SIM_ARGS)

# The GPS daemon alone on ./demo-root, fed from a real receiver capture.
run-daemon: build
	tools/demo-daemon.sh $(BUILD_DIR)/bin

# The programs for the device (ARMv5TE, soft-float, static) into build-arm/bin,
# and the memory card image into dist/sdcard.
# The one version number, CMake's project version.
VERSION := $(shell sed -n '/^project/s/.*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
CARD_ZIP := dist/selvaro-$(VERSION)-card.zip

device: deps-device
	cmake --preset device >/dev/null
	cmake --build --preset device -j $(JOBS) --target programs
	device/make-dist.sh build-arm/bin dist/sdcard $(VERSION)

# The card image as a zip, with its SHA-256 checksum beside it.
dist: device
	device/make-dist.sh build-arm/bin dist/sdcard $(VERSION) $(CARD_ZIP)

# The black-box tests of the host build run the device programs under
# qemu-arm; the unit tests built for ARM run under qemu-arm too, so every
# digit and pixel is checked with the device's own arithmetic.
test-device: dist
	$(MAKE) build PRESET=default
	cmake --build --preset device -j $(JOBS)
	SELVARO_BIN_DIR=$(CURDIR)/build-arm/bin SELVARO_EXEC_WRAPPER="qemu-arm -cpu arm926" \
	  SELVARO_CARD_ZIP=$(CURDIR)/$(CARD_ZIP) \
	  ctest --test-dir build -L blackbox -j $(JOBS) --output-on-failure --no-tests=ignore
	ctest --preset device -j $(JOBS) --no-tests=ignore

# The device programs on a real ARM kernel (Debian's armmp in
# qemu-system-arm): a real framebuffer, touchscreen and FAT card.
# A few power cuts on the FAT card are part of it; test-kernel-cuts runs
# CUTS of them alone and reports the false points the loader let through.
test-kernel: device configure
	$(call install_missing,$(DEPS_KERNEL))
	cmake --build --preset default -j $(JOBS) --target track_points
	device/kernel/test-kernel.sh $(CURDIR)

CUTS ?= 50
test-kernel-cuts: device configure
	$(call install_missing,$(DEPS_KERNEL))
	cmake --build --preset default -j $(JOBS) --target track_points
	device/kernel/fetch.sh $(CURDIR)/build-kernel/cache
	python3 device/kernel/cuts.py $(CURDIR) $(CUTS) $(CUTS_ARGS)

clean:
	rm -rf build build-asan build-arm build-fuzz build-kernel dist
