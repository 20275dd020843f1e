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
# Unused sections are dropped to keep the card image small.
set(CMAKE_C_FLAGS_INIT "-march=armv5te -mfloat-abi=soft -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mfloat-abi=soft -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s -Wl,--gc-sections")

# Test programs built for the device run on this machine through qemu-user.
find_program(SELVARO_QEMU_ARM qemu-arm)
if(SELVARO_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SELVARO_QEMU_ARM})
endif()
