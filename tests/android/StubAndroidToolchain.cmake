# A stand-in for the NDK's toolchain file, for checking the Android configure on a machine
# without an NDK. Like the NDK's legacy toolchain it sets CMAKE_SYSTEM_VERSION to 1, which tells
# CMake to leave the NDK lookup to the toolchain; the compilers are the host's, and the
# "prebuilt Android libraries" are the host's packages (ORVANE_ANDROID_PREFIX=/usr).
set(CMAKE_SYSTEM_NAME Android)
set(CMAKE_SYSTEM_VERSION 1)
set(ANDROID TRUE)
set(ANDROID_ABI x86_64)
set(ANDROID_PLATFORM android-24)
set(CMAKE_ANDROID_ARCH_ABI x86_64)
find_program(CMAKE_C_COMPILER NAMES cc gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES c++ g++ REQUIRED)
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
