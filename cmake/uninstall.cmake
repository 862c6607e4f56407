# SPDX-License-Identifier: GPL-3.0-or-later
# Removes the files that one install put in place, as listed by its manifest, and nothing
# else: folders stay, and so does the user's data folder.
#   cmake -DMANIFEST=path/to/manifest -P cmake/uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No record of an install here (${MANIFEST}); run the install of this prefix first.")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
