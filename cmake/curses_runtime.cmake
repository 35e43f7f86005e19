# The curses library that the full screen loads when it opens
# (src/screen/curses_library.cpp). kvxcfg does not link it; what it loads is
# the library found by find_package(Curses), by its soname:
#   KVXCFG_CURSES_SONAME   e.g. libncursesw.so.6, also in generated/curses_soname.hpp
#   KVXCFG_CURSES_PACKAGE  the Debian package that ships it, e.g. libncursesw6
#
# The soname is read from a shared object that the linker builds against
# ${CURSES_LIBRARIES}, using nothing but newterm: the linker resolves the
# library as it does for any program (through a linker script such as
# libncursesw.so, too), and --as-needed leaves only that library's soname in
# the object's NEEDED entries.

set(probe ${CMAKE_BINARY_DIR}/curses_probe.so)
file(WRITE ${probe}.c "void newterm(void);\nvoid (*kvxcfg_curses_probe)(void) = newterm;\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -x c -shared -nostdlib -fPIC -o ${probe} ${probe}.c -x none
                        -Wl,--as-needed ${CURSES_LIBRARIES}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot link against ${CURSES_LIBRARIES} to learn its soname: ${errors}")
endif()
execute_process(COMMAND ${CMAKE_READELF} -d ${probe} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
file(REMOVE ${probe} ${probe}.c)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
list(LENGTH needed count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cannot tell the soname of ${CURSES_LIBRARIES} (NEEDED: ${needed})")
endif()
string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" KVXCFG_CURSES_SONAME "${needed}")
message(STATUS "The full screen loads ${KVXCFG_CURSES_SONAME}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/curses_soname.hpp CONTENT
"// The curses library's soname, written by CMake from the library it found.
#pragma once

namespace screen {

constexpr const char* curses_soname = \"@KVXCFG_CURSES_SONAME@\";

}  // namespace screen
" @ONLY)

# The package: the one that dpkg knows to own the library file, looked for
# beside each library found, by the soname and by the file it names (with
# /usr and without, for a merged /usr). Without dpkg's answer, the name
# Debian gives such a package: libncursesw.so.6 -> libncursesw6.
set(KVXCFG_CURSES_PACKAGE "")
find_program(DPKG_QUERY dpkg-query)
foreach(library IN LISTS CURSES_LIBRARIES)
    get_filename_component(directory "${library}" DIRECTORY)
    if(NOT DPKG_QUERY OR NOT EXISTS "${directory}/${KVXCFG_CURSES_SONAME}" OR KVXCFG_CURSES_PACKAGE)
        continue()
    endif()
    file(REAL_PATH "${directory}/${KVXCFG_CURSES_SONAME}" real)
    foreach(path "${directory}/${KVXCFG_CURSES_SONAME}" "${real}")
        string(REGEX REPLACE "^/usr/" "/" unmerged "${path}")
        foreach(candidate "${path}" "${unmerged}")
            execute_process(COMMAND ${DPKG_QUERY} -S "${candidate}" OUTPUT_VARIABLE owner
                            RESULT_VARIABLE status ERROR_QUIET)
            if(status EQUAL 0 AND NOT KVXCFG_CURSES_PACKAGE)
                string(REGEX REPLACE "^([^:,]+).*" "\\1" KVXCFG_CURSES_PACKAGE "${owner}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(NOT KVXCFG_CURSES_PACKAGE)
    string(REGEX REPLACE "^(.*)\\.so\\.([0-9]+).*" "\\1\\2" KVXCFG_CURSES_PACKAGE "${KVXCFG_CURSES_SONAME}")
endif()
message(STATUS "The package needs ${KVXCFG_CURSES_PACKAGE}")
