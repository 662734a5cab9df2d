# The Debian package: `cmake --build <build> --target package` makes quorvin_<version>_<arch>.deb
# from the project's own install rules, so every program installed by an install(TARGETS ...)
# rule is in it without a word here. Build it from a Release build: CPack packs whatever the
# build made, sanitizers included.
include(GNUInstallDirs)

set(QUORVIN_PACKAGE_NAME quorvin)
set(QUORVIN_MAINTAINER "The Quorvin developers <${QUORVIN_AUTHOR_EMAIL}>")
set(QUORVIN_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUORVIN_PACKAGE_NAME})

# Formats a YYYY-MM-DD day as the changelog wants it ("Wed, 16 Dec 2026 00:00:00 +0000"). CMake
# formats only "now", or SOURCE_DATE_EPOCH when set, so the day is turned into that epoch first.
function(quorvin_rfc2822_date day out)
    string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" match "${day}")
    if(NOT match)
        message(FATAL_ERROR "not a YYYY-MM-DD date: '${day}'")
    endif()
    math(EXPR y "${CMAKE_MATCH_1}")
    math(EXPR m "1${CMAKE_MATCH_2} - 100")
    math(EXPR d "1${CMAKE_MATCH_3} - 100")
    # Days since 1970-01-01 in the proleptic Gregorian calendar (years from March, so the leap
    # day falls at the end).
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR mp "${m} + 9")
    else()
        math(EXPR mp "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR epoch "(${era} * 146097 + ${doe} - 719468) * 86400")
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP text "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The changelog and the copyright file that Debian wants beside every package. The release
# history is the AppStream metadata's, so the two never disagree.
set(metainfo_file ${PROJECT_SOURCE_DIR}/resources/org.quorvin.Quorvin.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${metainfo_file})
file(READ ${metainfo_file} metainfo)
string(REGEX MATCHALL "<release version=\"[^\"]+\" date=\"[^\"]+\"" releases "${metainfo}")
if(NOT releases)
    message(FATAL_ERROR "the metainfo lists no release")
endif()
set(changelog "")
set(first_year "")
foreach(release ${releases})
    string(REGEX MATCH "version=\"([^\"]+)\" date=\"([^\"]+)\"" _ "${release}")
    set(version ${CMAKE_MATCH_1})
    set(day ${CMAKE_MATCH_2})
    quorvin_rfc2822_date(${day} date)
    # AppStream lists the newest release first, so the last one read is the first release.
    string(SUBSTRING ${day} 0 4 first_year)
    string(APPEND changelog
        "${QUORVIN_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n"
        "  * Quorvin ${version}.\n\n"
        " -- ${QUORVIN_MAINTAINER}  ${date}\n\n")
endforeach()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
set(docs ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
file(WRITE ${docs}/changelog "${changelog}")
find_program(QUORVIN_GZIP gzip REQUIRED)
execute_process(COMMAND ${QUORVIN_GZIP} -9nf -k changelog WORKING_DIRECTORY ${docs} COMMAND_ERROR_IS_FATAL ANY)

# The metainfo's project_license is LicenseRef-proprietary and the project grants no licence.
file(WRITE ${docs}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quorvin
Upstream-Contact: ${QUORVIN_MAINTAINER}
Source: ${QUORVIN_HOMEPAGE}

Files: *
Copyright: ${first_year} The Quorvin developers
License: proprietary
 All rights reserved.
")
install(FILES ${docs}/copyright ${docs}/changelog.gz DESTINATION ${QUORVIN_PACKAGE_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVIN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvin developers")
set(CPACK_PACKAGE_CONTACT ${QUORVIN_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUORVIN_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
"Quorvin lists NSF files (NES and Famicom game music) added with its file
dialog or dropped on its window, and shows beside each file the name its
header would give it under your own format, such as the song name followed
by the expansion sound chips.

It renames every listed file in one run, never replacing a file that already
has the new name, and edits a file's song name, artist and copyright in
place without touching any other byte of it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The staging folders would otherwise take the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVIN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVIN_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
