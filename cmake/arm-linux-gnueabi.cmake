# Cross build for the device: an ARMv5TE CPU without a floating-point unit
# running an old embedded Linux with its own C library. Debian's armel
# toolchain (g++-arm-linux-gnueabi) targets exactly that ABI; the programs are
# linked statically so they carry their own C and maths library, and every
# float operation runs in the same software routines on the device and under
# qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Soft-float and the instruction set of the device's CPU. Nothing here may
# change a numeric result: no fast-math, and contraction stays off globally.
# 64-bit file offsets and inode numbers: without them directory reads and
# stat fail with EOVERFLOW on file systems with large inode numbers (as on
# the build machine under qemu). Unused sections are dropped to keep the
# card image small.
set(SELVARO_DEVICE_FLAGS "-march=armv5te -mfloat-abi=soft -D_FILE_OFFSET_BITS=64 -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${SELVARO_DEVICE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${SELVARO_DEVICE_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s -Wl,--gc-sections")

# Test programs built for the device run on this machine through qemu-user,
# on an emulated ARM926 (ARMv5TE) so that an instruction the device lacks
# faults here too.
find_program(SELVARO_QEMU_ARM qemu-arm)
if(SELVARO_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SELVARO_QEMU_ARM} -cpu arm926)
endif()
