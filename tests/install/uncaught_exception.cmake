# An uncaught exception ends the run with one line on standard error, naming
# what() of a std::exception, and an abort: PROGRAM, built as kvxcfg is, lets
# one leave its main. (The install test includes this after its own checks.)
#   cmake -DPROGRAM=... -P uncaught_exception.cmake
execute_process(COMMAND "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "kvxcfg: ended by an uncaught exception: out of slots\n")
if(NOT err STREQUAL expected OR NOT out STREQUAL "")
    message(FATAL_ERROR "standard error was [${err}], standard output [${out}]")
endif()
if(status EQUAL 0)
    message(FATAL_ERROR "the run ended with status 0")
endif()
message(STATUS "ended with: ${status}")
