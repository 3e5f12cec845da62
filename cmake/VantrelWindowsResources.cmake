# The icon, version resource and manifest that every Windows program and library of the product
# carries, made from one template (cmake/windows/resources.rc.in). Nothing happens elsewhere.
#
#   vantrel_windows_resources(<target> [FILE_VERSION <a.b.c+d>] [VERSION_TEXT <text>] [MANIFEST <file>])
#
# FILE_VERSION defaults to the project's version, VERSION_TEXT to the application's version text; a
# program without MANIFEST runs with the rights of whoever starts it.

include_guard(GLOBAL)

set(VANTREL_WINDOWS_ICON ${CMAKE_CURRENT_LIST_DIR}/../app/assets/icons/vantrel.ico)
get_filename_component(VANTREL_WINDOWS_ICON ${VANTREL_WINDOWS_ICON} ABSOLUTE)

function(vantrel_windows_resources target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(arg "" "FILE_VERSION;VERSION_TEXT;MANIFEST" "" ${ARGN})
    if(NOT arg_FILE_VERSION)
        set(arg_FILE_VERSION ${PROJECT_VERSION})
    endif()
    if(NOT arg_VERSION_TEXT)
        set(arg_VERSION_TEXT "1.1.5 BÊTA")
    endif()

    # "1.1.0+11" is version 1.1.0, build 11: the binary form takes the build as its fourth number.
    string(REGEX MATCHALL "[0-9]+" numbers "${arg_FILE_VERSION}")
    list(LENGTH numbers count)
    while(count LESS 4)
        list(APPEND numbers 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(SUBLIST numbers 0 4 numbers)
    list(JOIN numbers "," VANTREL_RC_FILE_VERSION_COMMAS)

    get_target_property(type ${target} TYPE)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    if(type STREQUAL "EXECUTABLE")
        set(VANTREL_RC_FILE_TYPE VFT_APP)
        set(VANTREL_RC_FILE_NAME ${name}.exe)
    else()
        set(VANTREL_RC_FILE_TYPE VFT_DLL)
        set(VANTREL_RC_FILE_NAME ${name}.dll)
    endif()
    set(VANTREL_RC_NAME ${name})
    set(VANTREL_RC_FILE_VERSION ${arg_FILE_VERSION})
    set(VANTREL_RC_VERSION_TEXT ${arg_VERSION_TEXT})
    set(VANTREL_RC_ICON ${VANTREL_WINDOWS_ICON})
    set(VANTREL_RC_MANIFEST "")
    set(depends ${VANTREL_WINDOWS_ICON})
    if(arg_MANIFEST)
        get_filename_component(manifest ${arg_MANIFEST} ABSOLUTE)
        set(VANTREL_RC_MANIFEST "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"")
        list(APPEND depends ${manifest})
    endif()

    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/resources.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}" COMPILE_OPTIONS "-c65001")
endfunction()
