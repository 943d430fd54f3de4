# Install rules and the Debian package.
#
#   cmake --install build --prefix P
#     P/bin/tuvolo, the manual pages under P/share/man (English, and Japanese
#     under ja/), and README (packaging/README.installed), LICENSE,
#     CHANGELOG.md and the sample pair under P/share/doc/tuvolo.
#   scripts/package-deb
#     tuvolo_<version>-1_<arch>.deb with the same program, README and samples,
#     laid out as Debian wants them: manual pages and changelogs (Debian's
#     and upstream's, CHANGELOG.md as changelog.gz) compressed
#     with gzip -9n, the licence in a machine-readable copyright file, the
#     control fields from packaging/control.in.
#
# The files go into three components: "program" (in both), "plain" (the
# uncompressed manual pages and LICENSE, for a plain install only) and
# "debian" (the compressed pages, copyright and changelog, for the package
# only; left out of a plain install, installed with --component debian).
include(GNUInstallDirs)

# Folders that install makes are rwxr-xr-x whatever the builder's umask; the
# files get their permissions from install() itself. CMake creates missing
# folders with CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS, but its mkdir
# still lets the umask take bits away, so each component first creates the
# folders it installs into itself, and sets the permissions of those it made
# (folders that were there already keep theirs).
set(tuvolo_folder_permissions
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${tuvolo_folder_permissions})
function(tuvolo_install_folders component)
  set(extra)
  if(component STREQUAL "debian")
    set(extra EXCLUDE_FROM_ALL)
  endif()
  install(CODE "set(tuvolo_folders \"${ARGN}\")" COMPONENT ${component} ${extra})
  install(CODE [[
    foreach(folder IN LISTS tuvolo_folders)
      if(NOT IS_ABSOLUTE "${folder}")
        set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
      endif()
      set(path "$ENV{DESTDIR}${folder}")
      string(REGEX REPLACE "/+" "/" path "${path}")
      string(REPLACE "/" ";" parts "${path}")
      set(walked "")
      foreach(part IN LISTS parts)
        if(part STREQUAL "")
          continue()
        endif()
        string(APPEND walked "/${part}")
        if(NOT EXISTS "${walked}")
          file(MAKE_DIRECTORY "${walked}")
          file(CHMOD "${walked}" DIRECTORY_PERMISSIONS
            OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endif()
      endforeach()
    endforeach()
  ]] COMPONENT ${component} ${extra})
endfunction()
# Windows has no umask, and its paths start with a drive.
if(NOT WIN32)
  tuvolo_install_folders(program ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DOCDIR}/examples)
  tuvolo_install_folders(plain ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/ja/man1)
  tuvolo_install_folders(debian ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_MANDIR}/man1
    ${CMAKE_INSTALL_MANDIR}/ja/man1 ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()

install(TARGETS tuvolo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
# The README of the installed program, not the repository's.
install(FILES packaging/README.installed DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README
  COMPONENT program)
install(FILES examples/stations-2022-03-07.rsd examples/stations.json
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT program)
install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plain)

if(WIN32)
  return()
endif()

# The manual pages, with the version and the release date filled in; the
# tests read these.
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
set(TUVOLO_DEB_REVISION 1)
# date: "YYYY-MM-DD" as Debian's changelogs write it ("Sun, 20 Dec 2026
# 00:00:00 +0000"). string(TIMESTAMP) formats only the present or
# SOURCE_DATE_EPOCH, so the date is turned into seconds since 1970 first
# (days from the civil calendar, as in Howard Hinnant's date algorithms).
function(tuvolo_rfc2822_date out date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "release date ${date} is not YYYY-MM-DD")
  endif()
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  if(m GREATER 2)
    math(EXPR mp "${m} - 3")
  else()
    math(EXPR mp "${m} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR seconds "(${era} * 146097 + ${doe} - 719468) * 86400")
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP text "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Upstream's own contact, for the copyright file; the maintainer is whoever
# makes the package, by default upstream.
set(TUVOLO_UPSTREAM_CONTACT "the tuvolo authors <tuvolo@tuvolo.invalid>")
set(TUVOLO_DEB_MAINTAINER "${TUVOLO_UPSTREAM_CONTACT}" CACHE STRING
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

# changelog.Debian: one entry for this version, dated at midnight UTC of the
# release date, so that every build of one release says the same.
tuvolo_rfc2822_date(TUVOLO_DEB_DATE "${TUVOLO_RELEASE_DATE}")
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
    "${deb_dir}/changelog.Debian|changelog.Debian"
    "${PROJECT_SOURCE_DIR}/CHANGELOG.md|changelog")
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
install(FILES ${deb_dir}/copyright ${deb_dir}/gz/changelog.Debian.gz ${deb_dir}/gz/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tuvolo
  COMPONENT debian EXCLUDE_FROM_ALL)

# control: the package's fields that the build knows. scripts/package-deb
# adds Architecture, Installed-Size and Depends (from dpkg-shlibdeps) when it
# packs. The extended description: lines of at most 80 characters.
string(JOIN "\n" description
  "tuvolo moves Internet radio stations from the player Radio Sure! to the"
  "player Screamer Radio. It reads the tab-separated station list of Radio"
  "Sure!, keeps the stations that the genre and nation filters let through and"
  "that Screamer Radio does not carry already, and writes them to a Screamer"
  "Radio user station file (JSON), keeping an earlier file as a backup. It is a"
  "one-shot command-line program that takes its settings from the command line"
  "alone; its manual page comes in English and Japanese.")
string(REPLACE "\n" "\n " TUVOLO_DEB_DESCRIPTION " ${description}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/control.in ${deb_dir}/control @ONLY)
