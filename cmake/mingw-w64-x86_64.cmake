# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVESK_MINGW_PREFIX=<folder with the static libpng/libjpeg>
#
# scripts/windows/build.sh does all of this (and builds the two libraries first).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESK_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix flavour gives std::thread and std::mutex through winpthread; the win32 flavour has
# neither in GCC 12, and JUCE's code relies on them.
set(CMAKE_C_COMPILER   ${VESK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VESK_MINGW_TRIPLE}-windres)
# The gcc-ar wrappers load the LTO plug-in, so archives of LTO objects get a usable symbol index.
set(CMAKE_AR           ${VESK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB       ${VESK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")
set(CMAKE_C_COMPILER_AR     ${CMAKE_AR})
set(CMAKE_CXX_COMPILER_AR   ${CMAKE_AR})
set(CMAKE_C_COMPILER_RANLIB   ${CMAKE_RANLIB})
set(CMAKE_CXX_COMPILER_RANLIB ${CMAKE_RANLIB})

# Libraries we build ourselves (libpng, libjpeg) live in their own prefix next to the system's
# MinGW root. The variable is forwarded to try_compile projects, which re-read this file.
set(VESK_MINGW_PREFIX "" CACHE PATH "Prefix holding the project's own static MinGW libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESK_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VESK_MINGW_TRIPLE})
if(VESK_MINGW_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${VESK_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# JUCE's CMake package and its juceaide are the build machine's (Linux) ones: juceaide runs here
# and writes the generated header and the version resource.
list(APPEND CMAKE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake)

# Static C and C++ runtimes and winpthread: the binaries then import only Windows system DLLs and
# run from any folder without MinGW's DLLs beside them.
set(VESK_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${VESK_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${VESK_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${VESK_MINGW_STATIC_RUNTIME}")

# Release carries no debug information and no symbol tables: archiving and linking JUCE's large
# objects with -g takes minutes with binutils 2.40, and nobody debugs these binaries here.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT    "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

# Lets CTest and add_custom_command run the cross-built programs.
if(EXISTS /usr/lib/wine/wine64)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
endif()
