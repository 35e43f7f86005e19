# kvxcfg loads curses when the full screen opens, so nothing of curses is
# linked: PROGRAM names neither curses nor terminfo among the libraries it
# needs (readelf -d), and the dynamic loader maps neither when it starts.
#   cmake -DPROGRAM=... -DREADELF=... -P no_curses_linked.cmake
execute_process(COMMAND "${READELF}" -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -d ${PROGRAM} failed: ${status}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed MATCHES "libc\\.so")
    message(FATAL_ERROR "no NEEDED entries read from ${PROGRAM}:\n${dynamic}")
endif()
if(needed MATCHES "curses|tinfo")
    message(FATAL_ERROR "${PROGRAM} links curses: ${needed}")
endif()
message(STATUS "${PROGRAM}: ${needed}")
