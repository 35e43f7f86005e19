# What the Debian package carries beside the executable and the manual page:
# the copyright file (from LICENSE), the changelog (from the one version
# number), both compressed as Debian wants, the README and the user's guide,
# and the lintian overrides. Included from CMakeLists.txt after
# GNUInstallDirs; `cmake --install` puts the same files in place.

set(KVXCFG_MAINTAINER "kvxcfg developers <kvxcfg@example.org>" CACHE STRING
    "The package's Maintainer, as \"Name <address>\"")

# The copyright file: the holder and the licence text of LICENSE, in Debian's
# machine-readable form (a licence text indented, an empty line as " .").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE has no \"Copyright (c) YEAR HOLDER\" line before its text")
endif()
set(KVXCFG_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" KVXCFG_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" KVXCFG_LICENSE_TEXT "${KVXCFG_LICENSE_TEXT}")
string(REPLACE "\n" "\n " KVXCFG_LICENSE_TEXT " ${KVXCFG_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)

# The changelog's date is the configure time, or SOURCE_DATE_EPOCH where set.
string(TIMESTAMP KVXCFG_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)

# gzip -9n: the best compression, no name or time stamp in the file.
find_program(KVXCFG_GZIP gzip REQUIRED)
set(compressed ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_BINARY_DIR}/package/kvxcfg.1.gz)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
    COMMAND ${KVXCFG_GZIP} -9n -c ${CMAKE_BINARY_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/kvxcfg.1.gz
    COMMAND ${KVXCFG_GZIP} -9n -c ${CMAKE_BINARY_DIR}/kvxcfg.1 > ${CMAKE_BINARY_DIR}/package/kvxcfg.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/kvxcfg.1 VERBATIM)
add_custom_target(kvxcfg_package_files ALL DEPENDS ${compressed})

install(FILES ${CMAKE_BINARY_DIR}/package/kvxcfg.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
              ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/guide.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kvxcfg.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kvxcfg)

set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGE_CONTACT "${KVXCFG_MAINTAINER}")
