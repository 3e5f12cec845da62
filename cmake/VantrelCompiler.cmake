# Compiler cache and warnings shared by every target of the project.
find_program(VANTREL_CCACHE ccache)
if(VANTREL_CCACHE)
    # Precompiled headers only give cache hits with this sloppiness.
    set(_vantrel_launcher ${CMAKE_COMMAND} -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        ${VANTREL_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_vantrel_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_vantrel_launcher})
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()
