# Compiler cache, linker, debug information and warnings shared by every target of the project.
# scripts/build_cost.sh measures what these choices cost; change them with its figures in hand.

find_program(VANTREL_CCACHE ccache)
if(VANTREL_CCACHE)
    # Paths under the source tree are hashed relative to it, so a clone in another folder (or a second
    # work tree) still hits the cache that an earlier build filled.
    set(_vantrel_launcher ${CMAKE_COMMAND} -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" ${VANTREL_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_vantrel_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_vantrel_launcher})
endif()

# Line tables and function names are enough for stack traces and stepping through code; full debug
# information (types, locals) makes every object several times larger and every compile slower.
set(VANTREL_DEBUG_INFO "lines" CACHE STRING "Debug information in Debug builds: lines or full")
set_property(CACHE VANTREL_DEBUG_INFO PROPERTY STRINGS lines full)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND VANTREL_DEBUG_INFO STREQUAL "lines")
    # Comes after the build type's own -g, and the last -g option wins.
    add_compile_options($<$<CONFIG:Debug>:-g1>)
endif()

# RelWithDebInfo is the tested build (scripts/test.sh, CI): optimised as the Windows Release is, with its
# NDEBUG and Qt's QT_NO_DEBUG, so the tests run the code the release runs (undefined behaviour that -O0
# hides shows there), with line tables for stack traces. Assertions stay off in it: Qt's inline checks
# change what the optimiser does, and with them a string builder that read freed memory passed here while
# the release garbled its text.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# mold links the test programs, each of which carries the whole application library, in a fraction of
# the default linker's time. GCC understands -fuse-ld=mold from version 12.
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    find_program(VANTREL_MOLD mold)
    if(VANTREL_MOLD)
        add_link_options(-fuse-ld=mold)
    endif()
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# The tree builds without a warning; CI keeps it so by turning every warning into an error (the test
# script switches this on when it runs under CI). Left off by default so that a newer compiler's new
# warning does not stop a developer's build.
option(VANTREL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(VANTREL_WARNINGS_AS_ERRORS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Werror)
endif()

# Address and undefined-behaviour sanitizers for the lifetime-heavy tests (screens, dialogs, engine
# rebuild): `scripts/test.sh --sanitize` builds build/sanitize with this on. Qt and the other libraries
# stay uninstrumented; what they free or overrun on our behalf is still caught at our calls. Findings
# are reported as recoverable so that a suppression (tests/support/ubsan_suppressions.txt) can name a
# known one in Qt's own headers; the test run's UBSAN_OPTIONS halt on every other.
option(VANTREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VANTREL_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
