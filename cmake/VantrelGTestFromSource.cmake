# GoogleTest built from Debian's sources (package googletest, /usr/src/googletest), for builds
# where no GoogleTest package exists for the target (the mingw-w64 cross build). Provides the
# same GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main targets as
# find_package(GTest). Safe to include more than once.

include_guard(GLOBAL)

if(NOT TARGET GTest::gtest)
    set(VANTREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
    if(NOT EXISTS ${VANTREL_GTEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${VANTREL_GTEST_SOURCE_DIR} (install the googletest package)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # Windows threads and the C runtime come from the toolchain; GoogleTest's own pthread probe
    # is not wanted there.
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${VANTREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(lib gtest gtest_main gmock gmock_main)
        # Its own warnings are not ours to fix.
        target_compile_options(${lib} PRIVATE -w)
        if(NOT TARGET GTest::${lib})  # newer GoogleTest releases define them already
            add_library(GTest::${lib} ALIAS ${lib})
        endif()
    endforeach()
endif()
