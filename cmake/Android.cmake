# Cross-building for Android with the NDK's toolchain file (Gradle's externalNativeBuild passes
# it). The game becomes the shared library `main` that SDL's Java activity loads; the session
# server, the reference backend, the tests and the benchmarks are desktop programs and are left
# out. Nothing is downloaded here: every library comes from a tree or prefix named below.
#
#   ORVANE_SDL2_SOURCE_DIR        SDL2 source tree (2.26 or later). Built here into libSDL2.so;
#                                 Gradle takes SDL's Java activity from the same tree. Empty:
#                                 SDL2 prebuilt in the prefix (SDL2Config.cmake).
#   ORVANE_SDL2_MIXER_SOURCE_DIR  SDL2_mixer source tree (2.6 or later), built here. Empty:
#                                 prebuilt in the prefix (SDL2_mixerConfig.cmake).
#   ORVANE_ANDROID_PREFIX         prebuilt libraries, installed as a prefix per ABI:
#                                 <prefix>/<ANDROID_ABI>/{include,lib,lib/pkgconfig,lib/cmake},
#                                 or one prefix for a single-ABI build. Found there by the same
#                                 find_package and pkg-config calls as on a desktop.

set(ORVANE_SDL2_SOURCE_DIR "" CACHE PATH "SDL2 source tree to build libSDL2.so from")
set(ORVANE_SDL2_MIXER_SOURCE_DIR "" CACHE PATH "SDL2_mixer source tree to build from")
set(ORVANE_ANDROID_PREFIX "" CACHE PATH "Prebuilt Android libraries: <prefix>/<ABI> install prefixes")

if(NOT ANDROID_ABI)
    message(FATAL_ERROR "Android build: ANDROID_ABI is not set; configure with the NDK's "
                        "toolchain file (build/cmake/android.toolchain.cmake)")
endif()
if(NOT ORVANE_ANDROID_PREFIX)
    message(FATAL_ERROR "Android build: set ORVANE_ANDROID_PREFIX to the prebuilt libraries "
                        "(see the README's Android section)")
endif()
if(IS_DIRECTORY "${ORVANE_ANDROID_PREFIX}/${ANDROID_ABI}")
    set(ORVANE_ANDROID_ABI_PREFIX "${ORVANE_ANDROID_PREFIX}/${ANDROID_ABI}")
elseif(IS_DIRECTORY "${ORVANE_ANDROID_PREFIX}")
    set(ORVANE_ANDROID_ABI_PREFIX "${ORVANE_ANDROID_PREFIX}")
else()
    message(FATAL_ERROR "Android build: ORVANE_ANDROID_PREFIX ${ORVANE_ANDROID_PREFIX} is not a "
                        "directory")
endif()

# Desktop-only parts stay off whatever the cache says.
set(ORVANE_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ORVANE_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(ORVANE_BUILD_FUZZ OFF CACHE BOOL "" FORCE)
set(ORVANE_BUILD_SERVERS OFF CACHE BOOL "" FORCE)
set(ORVANE_BUILD_BACKEND OFF CACHE BOOL "" FORCE)
set(ORVANE_SANITIZE OFF CACHE BOOL "" FORCE)
set(ORVANE_TSAN OFF CACHE BOOL "" FORCE)

# The NDK's toolchain confines every search to its sysroot; the prefix joins it.
list(APPEND CMAKE_FIND_ROOT_PATH "${ORVANE_ANDROID_ABI_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${ORVANE_ANDROID_ABI_PREFIX}")
set(orvane_pc_dirs "${ORVANE_ANDROID_ABI_PREFIX}/lib/pkgconfig"
                   "${ORVANE_ANDROID_ABI_PREFIX}/share/pkgconfig")
if(CMAKE_LIBRARY_ARCHITECTURE)
    list(PREPEND orvane_pc_dirs "${ORVANE_ANDROID_ABI_PREFIX}/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig")
endif()
# pkg-config must see the prefix's .pc files only, never the build machine's.
string(REPLACE ";" ":" orvane_pc_path "${orvane_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${orvane_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
unset(orvane_pc_dirs)
unset(orvane_pc_path)

if(ORVANE_SDL2_SOURCE_DIR)
    if(NOT EXISTS "${ORVANE_SDL2_SOURCE_DIR}/CMakeLists.txt" OR
       NOT EXISTS "${ORVANE_SDL2_SOURCE_DIR}/include/SDL.h")
        message(FATAL_ERROR "Android build: ORVANE_SDL2_SOURCE_DIR ${ORVANE_SDL2_SOURCE_DIR} is "
                            "not an SDL2 source tree")
    endif()
    set(SDL_SHARED ON CACHE BOOL "" FORCE)
    set(SDL_STATIC OFF CACHE BOOL "" FORCE)
    set(SDL_TEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${ORVANE_SDL2_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/third_party/SDL2"
                     EXCLUDE_FROM_ALL)
    if(NOT TARGET SDL2::SDL2)
        add_library(SDL2::SDL2 ALIAS SDL2)
    endif()
endif()
if(ORVANE_SDL2_MIXER_SOURCE_DIR)
    if(NOT EXISTS "${ORVANE_SDL2_MIXER_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "Android build: ORVANE_SDL2_MIXER_SOURCE_DIR "
                            "${ORVANE_SDL2_MIXER_SOURCE_DIR} is not an SDL2_mixer source tree")
    endif()
    # MP3 comes through the game's own mpg123 decoder; the mixer needs only WAV.
    set(SDL2MIXER_VENDORED OFF CACHE BOOL "" FORCE)
    set(SDL2MIXER_SAMPLES OFF CACHE BOOL "" FORCE)
    foreach(format FLAC MOD MIDI OPUS MP3 VORBIS WAVPACK)
        set(SDL2MIXER_${format} OFF CACHE BOOL "" FORCE)
    endforeach()
    add_subdirectory("${ORVANE_SDL2_MIXER_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/third_party/SDL2_mixer"
                     EXCLUDE_FROM_ALL)
    if(NOT TARGET SDL2_mixer::SDL2_mixer)
        add_library(SDL2_mixer::SDL2_mixer ALIAS SDL2_mixer)
    endif()
endif()

message(STATUS "Android build for ${ANDROID_ABI} (platform ${ANDROID_PLATFORM}): libraries from "
               "${ORVANE_ANDROID_ABI_PREFIX}")
