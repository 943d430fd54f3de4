# Install rules and the Debian package.
#
#   cmake --install build --prefix P
#     P/bin/tuvolo, the manual pages under P/share/man (English, and Japanese
#     under ja/), and README.md, LICENSE and the sample pair under
#     P/share/doc/tuvolo.
#   cpack --config build/CPackConfig.cmake -G DEB
#     tuvolo_<version>-1_<arch>.deb with the same program, README and samples,
#     laid out as Debian wants them: manual pages and changelog compressed
#     with gzip -9n, the licence in a machine-readable copyright file.
#
# The files go into three components: "program" (in both), "plain" (the
# uncompressed manual pages and LICENSE, for a plain install only) and
# "debian" (the compressed pages, copyright and changelog, for the package
# only; left out of a plain install).
include(GNUInstallDirs)

install(TARGETS tuvolo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
install(FILES examples/stations-2022-03-07.rsd examples/stations.json
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT program)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plain)

if(WIN32)
  return()
endif()

# The manual pages, with the version filled in; the tests read these.
set(TUVOLO_MAN_PAGES
  ${PROJECT_BINARY_DIR}/man/man1/tuvolo.1
  ${PROJECT_BINARY_DIR}/man/ja/man1/tuvolo.1)
configure_file(${PROJECT_SOURCE_DIR}/man/tuvolo.1.in ${PROJECT_BINARY_DIR}/man/man1/tuvolo.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/man/tuvolo.ja.1.in ${PROJECT_BINARY_DIR}/man/ja/man1/tuvolo.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/man1/tuvolo.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT plain)
install(FILES ${PROJECT_BINARY_DIR}/man/ja/man1/tuvolo.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 COMPONENT plain)

# The Debian package.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TUVOLO_DEB_MAINTAINER "the tuvolo authors <tuvolo@tuvolo.invalid>" CACHE STRING
  "Maintainer of the Debian package: name <address>")

set(deb_dir ${PROJECT_BINARY_DIR}/debian)

# copyright: the licence of LICENSE in Debian's machine-readable form, where
# the MIT licence is called Expat; its text is indented by one blank, with
# "." for an empty line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license}")
set(TUVOLO_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" text_start)
string(SUBSTRING "${license}" ${text_start} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
set(TUVOLO_LICENSE_TEXT "${license_text}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${deb_dir}/copyright @ONLY)

# changelog.Debian: one entry for this version. Its date is the configure
# time, or SOURCE_DATE_EPOCH when that is set, for a reproducible package.
string(TIMESTAMP TUVOLO_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${deb_dir}/changelog.Debian @ONLY)

# gzip -9n: best compression, and no file name or time stamp in the header.
find_program(TUVOLO_GZIP gzip)
if(NOT TUVOLO_GZIP)
  message(STATUS "gzip not found: the Debian package cannot be made")
  return()
endif()
set(deb_compressed)
foreach(source_and_name
    "${PROJECT_BINARY_DIR}/man/man1/tuvolo.1|man1/tuvolo.1"
    "${PROJECT_BINARY_DIR}/man/ja/man1/tuvolo.1|ja/man1/tuvolo.1"
    "${deb_dir}/changelog.Debian|changelog.Debian")
  string(REPLACE "|" ";" source_and_name "${source_and_name}")
  list(GET source_and_name 0 source)
  list(GET source_and_name 1 name)
  set(copy ${deb_dir}/gz/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TUVOLO_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name} for the Debian package"
    VERBATIM)
  list(APPEND deb_compressed ${copy}.gz)
endforeach()
add_custom_target(tuvolo_debian_files ALL DEPENDS ${deb_compressed})

install(FILES ${deb_dir}/gz/man1/tuvolo.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/gz/ja/man1/tuvolo.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/copyright ${deb_dir}/gz/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME tuvolo)
set(CPACK_PACKAGE_VENDOR "the tuvolo authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "convert a Radio Sure! station list into Screamer Radio user stations")
# The extended description: lines of at most 80 characters.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "tuvolo moves Internet radio stations from the player Radio Sure! to the"
  "player Screamer Radio. It reads the tab-separated station list of Radio"
  "Sure!, keeps the stations that the genre and nation filters let through and"
  "that Screamer Radio does not carry already, and writes them to a Screamer"
  "Radio user station file (JSON), keeping an earlier file as a backup. It is a"
  "one-shot command-line program that takes its settings from the command line"
  "alone; its manual page comes in English and Japanese.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TUVOLO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# One package that holds the components "program" and "debian".
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program debian)
include(CPack)
