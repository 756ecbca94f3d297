# Warnings for every target of ours.
function(qv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()

# qv_add_library(NAME [TYPE STATIC] DIRS dir... [EXCLUDE regex...] [DEPS target...] [PUBLIC_DEPS target...])
# Collects every .cpp/.h/.ui/.qrc below the given folders (relative to src/),
# so adding a class means adding its files, not editing the build.
function(qv_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS;PUBLIC_DEPS;EXTRA_SOURCES" ${ARGN})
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
    if(NOT sources)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${stub} "// ${name} has no sources yet\n")
        set(sources ${stub})
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${QV_SRC_ROOT} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
    qv_warnings(${name})
endfunction()
