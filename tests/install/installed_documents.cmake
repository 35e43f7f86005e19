# The documents as `cmake --install` puts them in place: the README and the
# user's guide in share/doc/kvxcfg, the README's links leading to files beside
# it and naming nothing of the sources that the install does not hold; and no
# lintian override, which belongs to the Debian package alone.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P installed_documents.cmake
include("${CMAKE_CURRENT_LIST_DIR}/install_build.cmake")

if(EXISTS "${PREFIX}/share/lintian")
    message(FATAL_ERROR "cmake --install put lintian overrides in ${PREFIX}/share/lintian")
endif()
set(doc "${PREFIX}/share/doc/kvxcfg")
foreach(file IN ITEMS README.md guide.md)
    if(NOT EXISTS "${doc}/${file}")
        message(FATAL_ERROR "no ${file} in ${doc}")
    endif()
endforeach()

file(READ "${doc}/README.md" readme)
# Every relative link of a Markdown file, [text](target) or [text](target#part).
string(REGEX MATCHALL "\\]\\([^)#:]+" links "${readme}")
if(NOT links)
    message(FATAL_ERROR "the installed README links no file (the guide beside it)")
endif()
foreach(link IN LISTS links)
    string(SUBSTRING "${link}" 2 -1 target)
    if(NOT EXISTS "${doc}/${target}")
        message(FATAL_ERROR "the installed README links ${target}, which is not beside it in ${doc}")
    endif()
endforeach()
foreach(source_only IN ITEMS "scripts/" "doc/" "cmake " "cpack" "build/")
    string(FIND "${readme}" "${source_only}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the installed README names \"${source_only}\", which the install does not hold")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
