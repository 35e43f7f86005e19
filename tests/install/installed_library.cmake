# The printer library as `cmake --install` puts it in place: the files under
# share/kvxcfg/printers, found by the installed kvxcfg without configuration.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P installed_library.cmake
include("${CMAKE_CURRENT_LIST_DIR}/install_build.cmake")
if(NOT EXISTS "${PREFIX}/share/kvxcfg/printers/EPS10.KVX")
    message(FATAL_ERROR "the library is not under ${PREFIX}/share/kvxcfg/printers")
endif()
execute_process(COMMAND "${PREFIX}/bin/kvxcfg" --printers RESULT_VARIABLE status OUTPUT_VARIABLE listed
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT listed MATCHES "(^|\n)EPS10 +escp +Epson" OR NOT errors STREQUAL "")
    message(FATAL_ERROR "the installed kvxcfg --printers: status ${status}\n${listed}${errors}")
endif()
# The installed run reads the installed files, not the project's.
file(APPEND "${PREFIX}/share/kvxcfg/printers/ZZTEST.KVX" "* family: ascii\n* title: installed copy\n")
execute_process(COMMAND "${PREFIX}/bin/kvxcfg" --printers OUTPUT_VARIABLE listed)
if(NOT listed MATCHES "ZZTEST +ascii +installed copy\n")
    message(FATAL_ERROR "the installed kvxcfg does not list the installed library:\n${listed}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
