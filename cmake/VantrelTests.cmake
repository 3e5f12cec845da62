# How a GoogleTest program becomes CTest tests on Linux.
#
# A program runs whole, split into a few GoogleTest shards (each its own process, every case of the
# program in one of them), rather than as one process per case: a process's start (the dynamic loader
# over Qt's libraries, the platform plug-in, fontconfig) costs about 0.15 CPU-s, which one process per
# case paid about 6,000 times a run, more than all the cases' own work (docs/build.md, "How the tests
# run"). A case that only passes in a process of its own is a fault the whole run shows.
#
#   vantrel_add_gtest_shards(<target> [SHARDS n] [COST c] [TIMEOUT s] [ARGS ...] [PROPERTIES ...])
#
# SHARDS (default 1) splits a program whose cases wait long (fake devices, servers, child programs), so
# that its wall time does not become the run's tail; COST (CTest's property, default 0) starts the
# longest first. The tests are named <target>, or <target>_<i> when sharded. ARGS go to the program
# (a --gtest_filter); PROPERTIES are set on every shard as set_tests_properties takes them. Disabled
# cases run too, as they did one per process.
function(vantrel_add_gtest_shards target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS;COST;TIMEOUT" "ARGS;PROPERTIES")
    if(NOT arg_SHARDS)
        set(arg_SHARDS 1)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 900)
    endif()
    if(NOT arg_COST)
        set(arg_COST 0)
    endif()
    math(EXPR _last "${arg_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
        if(arg_SHARDS EQUAL 1)
            set(_name ${target})
        else()
            set(_name ${target}_${_shard})
        endif()
        add_test(NAME ${_name} COMMAND ${target} ${arg_ARGS} --gtest_also_run_disabled_tests)
        set_tests_properties(${_name} PROPERTIES TIMEOUT ${arg_TIMEOUT} COST ${arg_COST} ${arg_PROPERTIES})
        if(arg_SHARDS GREATER 1)
            # ENVIRONMENT may come in PROPERTIES too: the shard's variables are added to it.
            get_test_property(${_name} ENVIRONMENT _env)
            if(NOT _env)
                set(_env)
            endif()
            list(APPEND _env GTEST_TOTAL_SHARDS=${arg_SHARDS} GTEST_SHARD_INDEX=${_shard})
            set_tests_properties(${_name} PROPERTIES ENVIRONMENT "${_env}")
        endif()
    endforeach()
endfunction()
