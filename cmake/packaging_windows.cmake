# The NSIS setup program (part of cmake/packaging.cmake): the programs straight in the
# installation folder, by default under the 64-bit Program Files.

install(TARGETS corvane RUNTIME DESTINATION .)
if(TARGET corvane-import)
  install(TARGETS corvane-import RUNTIME DESTINATION .)
  set(CPACK_NSIS_MENU_LINKS corvane-import.exe "Corvane import")
  set(CPACK_NSIS_INSTALLED_ICON_NAME corvane-import.exe)
endif()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_FILE_NAME corvane-${PROJECT_VERSION}-setup)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY corvane)
set(CPACK_NSIS_PACKAGE_NAME "corvane ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "corvane ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit setup program with Unicode strings: it writes to the 64-bit Program Files and
# registry views, and runs where only 64-bit programs can. CPack's own script, with the target
# chosen at its top (before anything is compiled, as makensis requires).
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in corvane_nsis_script)
string(FIND "${corvane_nsis_script}" "!define VERSION " corvane_nsis_at)
if(corvane_nsis_at EQUAL -1)
  message(WARNING "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in has no line "
                  "\"!define VERSION\" to put \"Target amd64-unicode\" before: the setup "
                  "program would be a 32-bit one. Set the target in cmake/packaging_windows.cmake "
                  "for this CMake.")
else()
  string(REPLACE "!define VERSION " "Target amd64-unicode\n  !define VERSION "
                 corvane_nsis_script "${corvane_nsis_script}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/NSIS.template.in "${corvane_nsis_script}")
  set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/packaging)
endif()
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A second install over a first one removes the first (silently under /S).
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
