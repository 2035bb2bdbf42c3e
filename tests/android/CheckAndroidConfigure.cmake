# Configures the game for Android with a stand-in NDK toolchain (StubAndroidToolchain.cmake)
# and checks what the Android build is made of: the game as SDL's shared library `main`, with
# the Android services, and none of the desktop-only programs (servers, backend, tests,
# benchmarks). Also checks that a missing prefix, or the Android switch without the NDK's
# toolchain, stops the configure with a line that says what to do.
# Run: cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch dir> [-DGENERATOR=Ninja] -P this file
cmake_minimum_required(VERSION 3.25)
if(NOT GENERATOR)
    set(GENERATOR Ninja)
endif()
set(toolchain "${CMAKE_CURRENT_LIST_DIR}/StubAndroidToolchain.cmake")
set(problems "")
macro(problem text)
    string(APPEND problems "  ${text}\n")
endmacro()

function(configure name out_rc out_log)
    set(dir "${WORK_DIR}/${name}")
    file(REMOVE_RECURSE "${dir}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G "${GENERATOR}"
                            ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # CMake wraps long messages: compare them as one line.
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}${err}")
    set(${out_rc} "${rc}" PARENT_SCOPE)
    set(${out_log} "${flat}" PARENT_SCOPE)
endfunction()

# The real configure.
configure(android rc log "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" -DORVANE_ANDROID_PREFIX=/usr)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The Android configure failed:\n${log}")
endif()
if(NOT log MATCHES "Android build for x86_64")
    problem("the configure did not announce the Android build")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -L -N "${WORK_DIR}/android" OUTPUT_VARIABLE cache)
foreach(expected "ORVANE_PLATFORM:STRING=android" "ORVANE_BUILD_TESTS:BOOL=OFF"
                 "ORVANE_BUILD_BENCH:BOOL=OFF" "ORVANE_BUILD_SERVERS:BOOL=OFF"
                 "ORVANE_BUILD_BACKEND:BOOL=OFF")
    string(FIND "${cache}" "${expected}" at)
    if(at EQUAL -1)
        problem("the cache lacks ${expected}")
    endif()
endforeach()
execute_process(COMMAND ninja -C "${WORK_DIR}/android" -t targets all
                OUTPUT_VARIABLE targets RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    problem("ninja could not list the targets")
endif()
foreach(wanted "libmain.so" "liborvane_platform_android.a" "liborvane_platform_desktop.a"
               "liborvane_platform_audio.a")
    if(NOT targets MATCHES "(^|\n)${wanted}:")
        problem("no ${wanted} in the Android build")
    endif()
endforeach()
foreach(unwanted "orvane" "orvane-server" "orvane-backend" "liborvane_backend.a"
                 "liborvane_test_support.a" "bench_engine")
    if(targets MATCHES "(^|\n)${unwanted}:")
        problem("the Android build has the desktop-only ${unwanted}")
    endif()
endforeach()
if(targets MATCHES "(^|\n)[A-Za-z_]*_tests:")
    problem("the Android build has test programs")
endif()
# The game library is not a desktop program: no install rules, no libsecret.
if(cache MATCHES "LIBSECRET_FOUND:INTERNAL=1")
    problem("the Android build looked for the desktop secret service")
endif()

# Refusals that say what to do.
configure(noprefix rc log "-DCMAKE_TOOLCHAIN_FILE=${toolchain}")
if(rc EQUAL 0 OR NOT log MATCHES "set ORVANE_ANDROID_PREFIX")
    problem("a configure without ORVANE_ANDROID_PREFIX did not stop with the reason:\n${log}")
endif()
configure(badprefix rc log "-DCMAKE_TOOLCHAIN_FILE=${toolchain}"
          "-DORVANE_ANDROID_PREFIX=${WORK_DIR}/no-such-prefix")
if(rc EQUAL 0 OR NOT log MATCHES "is not a directory")
    problem("a configure with a missing prefix did not stop with the reason:\n${log}")
endif()
configure(notoolchain rc log -DORVANE_PLATFORM=android)
if(rc EQUAL 0 OR NOT log MATCHES "needs the NDK's toolchain file")
    problem("ORVANE_PLATFORM=android without a toolchain did not stop with the reason:\n${log}")
endif()
configure(badsdl rc log "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" -DORVANE_ANDROID_PREFIX=/usr
          "-DORVANE_SDL2_SOURCE_DIR=${WORK_DIR}")
if(rc EQUAL 0 OR NOT log MATCHES "is not an SDL2 source tree")
    problem("a wrong SDL2 source tree did not stop the configure:\n${log}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
if(problems)
    message(FATAL_ERROR "The Android build is not what it should be:\n${problems}")
endif()
message(STATUS "Android configure: libmain.so and the Android services, no desktop-only programs")
