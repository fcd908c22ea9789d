# The Debian package (part of cmake/packaging.cmake): programs in /usr/bin, the desktop entry
# in /usr/share/applications, its icon in the hicolor theme.

install(TARGETS corvane corvane-sample-edf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET corvane-import)
  install(TARGETS corvane-import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/corvane-import.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/corvane-import.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # corvane_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The corvane developers <corvane@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the packages of the shared libraries the programs link (Qt 6, libstdc++, libuuid...),
# as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description, below the summary line (CPACK_PACKAGE_DESCRIPTION_SUMMARY).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "corvane-import is the desktop converter: it asks for one to four EDF files, shows
the import details, and writes the recording into the store. corvane is the
command line: the same conversion in one call, the export back to EDF+, and the
inspection of RAW recordings and INI settings files. corvane-sample-edf writes a
sample EDF recording to try them on.")
