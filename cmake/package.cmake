# SPDX-License-Identifier: GPL-3.0-or-later
# `make deb`: a Debian package of the same install rules, installed under /usr. CPack stages
# the install with DESTDIR, so the install steps see the final prefix, and the desktop entry
# names /usr/bin/Tolmaris rather than the staging folder.
# The project has no web site and no mail domain: a packager names theirs with
# -DTOLMARIS_MAINTAINER="Name <address>" (and -DTOLMARIS_HOMEPAGE=URL). The default names this
# build machine under the reserved top-level domain "invalid", which no mail ever reaches;
# lintian refuses localhost, and a contact named root.
cmake_host_system_information(RESULT build_host QUERY HOSTNAME)
string(TOLOWER "${build_host}" build_host)
string(REGEX REPLACE "[^a-z0-9.-]" "-" build_host "${build_host}")
string(REGEX REPLACE "^[.-]+|[.-]+$" "" build_host "${build_host}")
if(build_host STREQUAL "")
  set(build_host localhost)
endif()
set(TOLMARIS_MAINTAINER "Tolmaris developers <tolmaris@${build_host}.invalid>" CACHE STRING
    "Maintainer named by the package: Name <address>")
set(TOLMARIS_HOMEPAGE "" CACHE STRING "Homepage named by the package; none when empty")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolmaris)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOLMARIS_MAINTAINER}")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(TOLMARIS_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLMARIS_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without these fonts the Japanese and Hangul texts of the window show as boxes; without
# qt6-wayland a Wayland session gets the program through XWayland only.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, fonts-nanum, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mpv | vlc")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "explorer for the recordings of a TV capture board")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tolmaris lists the recordings of a TV capture board with what it learns from
the capture software's reservation files, recorder logs and registry settings
(length, channel, watched or not), plays them with the player of your choice,
shows how much recording time is left on the drive, and moves or copies them
slowly so that a recording in progress is not disturbed.")

# The Debian changelog and copyright belong to the package only, not to `make install`.
configure_file(${PROJECT_SOURCE_DIR}/cmake/package-docs.cmake.in package-docs.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/package-docs.cmake)
include(CPack)
