# Cross build for arm64 (aarch64) on a Debian machine with multiarch: crossbuild-essential-arm64 gives the
# compilers, the :arm64 -dev packages live in /usr/lib/aarch64-linux-gnu. Test binaries run under
# qemu-user when it is installed (CTest and gtest discovery use the emulator).
#     cmake -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE /usr/bin/aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
find_program(VELMI_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(VELMI_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMI_QEMU_AARCH64})
endif()
