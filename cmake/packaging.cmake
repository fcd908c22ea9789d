# What `cmake --install` puts where, and the installers CPack makes of it (scripts/package.sh):
#
#   Linux    a Debian package: corvane, corvane-import and corvane-sample-edf in /usr/bin, the
#            desktop entry corvane-import.desktop and its icon, Depends computed from the
#            shared libraries the programs link (dpkg-shlibdeps).
#   Windows  an NSIS setup program: corvane.exe and corvane-import.exe (statically linked, no
#            DLLs beside them) under Program Files, a Start menu entry "Corvane import", an
#            uninstaller registered with Add/Remove Programs, silent with /S (and /D=DIR).
#
# Both carry the project's version, the one `corvane --version` prints.
# Included once every program target is defined.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Converts EDF recordings into Corvane RAW recordings and files them in the client store")
set(CPACK_PACKAGE_INSTALL_DIRECTORY corvane)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_debian.cmake)
endif()

include(CPack)
