# What every target of ours compiles and links with: the warning set, warnings
# as errors with QV_WERROR (on in CI), and the sanitizers named in QV_SANITIZE.
option(QV_WERROR "Treat compiler warnings as errors (CI builds with it on)" OFF)
set(QV_SANITIZE "" CACHE STRING
    "Sanitizers to build with, a list such as address;undefined (empty: none)")

add_library(qv_common_cfg INTERFACE)
target_compile_options(qv_common_cfg INTERFACE
    -Wall -Wextra -Wpedantic -Wno-unused-parameter
    $<$<BOOL:${QV_WERROR}>:-Werror>)
if(QV_SANITIZE)
    list(JOIN QV_SANITIZE "," _qv_sanitizers)
    # Every finding stops the program, so a test that trips one fails.
    target_compile_options(qv_common_cfg INTERFACE
        -fsanitize=${_qv_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(qv_common_cfg INTERFACE -fsanitize=${_qv_sanitizers})
endif()

# Gives a target of ours the common options (the name stays from when they
# were only warnings).
function(qv_warnings target)
    target_link_libraries(${target} PRIVATE qv_common_cfg)
endfunction()

# qv_add_library(NAME [DIRS dir...] [EXCLUDE regex...] [EXTRA_SOURCES file...]
#                [PUBLIC_DEPS target...])
# A static library of every .cpp/.h/.ui/.qrc below the given folders (relative
# to src/), so adding a class means adding its files, not editing the build.
function(qv_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;PUBLIC_DEPS;EXTRA_SOURCES" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "qv_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    set(sources)
    foreach(dir ${ARG_DIRS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${QV_SRC_ROOT}/${dir}/*.cpp ${QV_SRC_ROOT}/${dir}/*.h
            ${QV_SRC_ROOT}/${dir}/*.ui ${QV_SRC_ROOT}/${dir}/*.qrc)
        list(APPEND sources ${found})
    endforeach()
    foreach(rx ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "${rx}")
    endforeach()
    list(APPEND sources ${ARG_EXTRA_SOURCES})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${QV_SRC_ROOT} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS})
    qv_warnings(${name})
endfunction()
