# What the Debian package carries beside the executable and the manual page:
# the copyright file (from LICENSE), the changelog (from the one version
# number), both compressed as Debian wants, the README and the user's guide
# (`cmake --install` puts those in place too), and the lintian overrides (in
# the package only). Included from CMakeLists.txt after GNUInstallDirs.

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
# The README installed beside the guide: without its parts for the sources
# (between "<!-- sources only -->" and "<!-- end of sources only -->": the
# scripts, the build, the documents for contributors), and its links to
# doc/guide.md leading to guide.md beside it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
set(installed_readme "")
while(TRUE)
    string(FIND "${readme}" "<!-- sources only -->" from)
    if(from EQUAL -1)
        break()
    endif()
    string(FIND "${readme}" "<!-- end of sources only -->\n" to)
    if(to LESS from)
        message(FATAL_ERROR "README.md: a \"<!-- sources only -->\" part without its end")
    endif()
    string(SUBSTRING "${readme}" 0 ${from} kept)
    string(APPEND installed_readme "${kept}")
    math(EXPR to "${to} + 29")
    string(SUBSTRING "${readme}" ${to} -1 readme)
endwhile()
string(APPEND installed_readme "${readme}")
string(REPLACE "](doc/guide.md" "](guide.md" installed_readme "${installed_readme}")
set(written "")
if(EXISTS ${CMAKE_BINARY_DIR}/package/README.md)
    file(READ ${CMAKE_BINARY_DIR}/package/README.md written)
endif()
if(NOT written STREQUAL installed_readme)
    file(WRITE ${CMAKE_BINARY_DIR}/package/README.md "${installed_readme}")
endif()

install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
              ${CMAKE_BINARY_DIR}/package/README.md ${PROJECT_SOURCE_DIR}/doc/guide.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The lintian overrides belong to the Debian package alone, not to `cmake
# --install`: cpack copies this folder into the package (as /usr, where
# lintian reads them) beside what the install put there.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package/deb-only/usr/share/lintian/overrides)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kvxcfg.lintian-overrides
               ${CMAKE_BINARY_DIR}/package/deb-only/usr/share/lintian/overrides/kvxcfg COPYONLY)
set(CPACK_INSTALLED_DIRECTORIES ${CMAKE_BINARY_DIR}/package/deb-only .)

set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGE_CONTACT "${KVXCFG_MAINTAINER}")
