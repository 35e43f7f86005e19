# What `cmake --install` puts in place: kvxcfg stripped; and an uncaught
# exception ends a program built as kvxcfg is (PROGRAM: the library, the
# terminate handler that main installs, the same link options) with the one
# line, not the C++ runtime's long message.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAM=... -P installed_executable.cmake
include("${CMAKE_CURRENT_LIST_DIR}/install_build.cmake")

set(installed "${PREFIX}/bin/kvxcfg")
file(SIZE "${installed}" size)
message(STATUS "installed kvxcfg: ${size} bytes")

# Section names stay in the file; a stripped one names no symbol table.
file(STRINGS "${installed}" sections REGEX "^\\.(symtab|debug_info)$")
if(sections)
    message(FATAL_ERROR "the installed kvxcfg is not stripped: ${sections}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/uncaught_exception.cmake")
file(REMOVE_RECURSE "${PREFIX}")
