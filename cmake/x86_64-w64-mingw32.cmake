# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix); CTest runs
# the target's programs under Wine (Debian: wine, and wine64).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DBUILD_BENCHMARKS=OFF
# Each start of a program under Wine pays for Wine's own start-up unless a wineserver keeps
# running for the whole run (wineserver -p, with the same WINEPREFIX; .ci/run does so).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix flavour: std::thread and std::mutex, which GoogleTest uses, need its thread model.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(AUDIFF_TARGET_ROOT /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH ${AUDIFF_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine64 itself rather than Debian's wine script, which asks for wine32 on standard error. Wine's
# own messages stay off, as the tests read the programs' standard error; the Wine prefix (its
# C: drive and registry) is made in the build folder on first use.
find_program(AUDIFF_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
set(AUDIFF_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix that the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all WINEPREFIX=${AUDIFF_WINEPREFIX} ${AUDIFF_WINE})
