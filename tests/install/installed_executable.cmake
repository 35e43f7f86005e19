# What `cmake --install` puts in place: kvxcfg stripped, and without the C++
# runtime's long terminate message (or its demangler).
#   cmake -DBUILD_DIR=... -DPREFIX=... -P installed_executable.cmake
include("${CMAKE_CURRENT_LIST_DIR}/install_build.cmake")

set(installed "${PREFIX}/bin/kvxcfg")
file(SIZE "${installed}" size)
message(STATUS "installed kvxcfg: ${size} bytes")

# Section names stay in the file; a stripped one names no symbol table.
file(STRINGS "${installed}" sections REGEX "^\\.(symtab|debug_info)$")
if(sections)
    message(FATAL_ERROR "the installed kvxcfg is not stripped: ${sections}")
endif()

file(STRINGS "${installed}" verbose REGEX "terminate called|__cxa_demangle")
file(STRINGS "${installed}" brief REGEX "ended by an uncaught exception")
if(verbose OR NOT brief)
    message(FATAL_ERROR "the installed kvxcfg does not carry the one-line terminate handler")
endif()
file(REMOVE_RECURSE "${PREFIX}")
