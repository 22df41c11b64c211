# Cross-compiling for 64-bit ARM Linux (aarch64) with Debian's cross toolchain and its multiarch
# arm64 libraries (dpkg --add-architecture arm64; the -dev packages as name:arm64).
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# scripts/arm64/build.sh installs all of it and builds.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VESK_ARM64_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER   ${VESK_ARM64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VESK_ARM64_TRIPLE}-g++)
# The gcc-ar wrappers load the LTO plug-in, so archives of LTO objects get a usable symbol index.
set(CMAKE_AR           ${VESK_ARM64_TRIPLE}-gcc-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB       ${VESK_ARM64_TRIPLE}-gcc-ranlib CACHE FILEPATH "Ranlib")
set(CMAKE_C_COMPILER_AR     ${CMAKE_AR})
set(CMAKE_CXX_COMPILER_AR   ${CMAKE_AR})
set(CMAKE_C_COMPILER_RANLIB   ${CMAKE_RANLIB})
set(CMAKE_CXX_COMPILER_RANLIB ${CMAKE_RANLIB})
set(CMAKE_STRIP        ${VESK_ARM64_TRIPLE}-strip CACHE FILEPATH "Strip")

# Multiarch: arm64 libraries live in /usr/lib/aarch64-linux-gnu beside the build machine's, and the
# headers in /usr/include are shared. Programs come from the build machine, libraries and packages
# only from the arm64 folders.
set(CMAKE_LIBRARY_ARCHITECTURE ${VESK_ARM64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${VESK_ARM64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the arm64 .pc files only (JUCE finds ALSA, freetype and the X11 headers with it).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VESK_ARM64_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# JUCE's CMake package and its juceaide are the build machine's: juceaide runs here and writes the
# generated headers. Named alone, so that no other package's amd64 CMake files are found. (JUCE builds
# its LV2 helper from source, for arm64, and runs it through the emulator below.)
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package (the build machine's)")

# Lets CTest, GoogleTest's discovery and add_custom_command (the LV2 bundle's Turtle files) run the
# arm64 programs here. The loader and libraries are the multiarch ones that libc6:arm64 installs.
find_program(VESK_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(VESK_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VESK_QEMU_AARCH64})
endif()
