# Install rules and CPack: a .tar.gz of the program and its manual page on
# Linux, a .zip of vantor.exe and the README on Windows.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS vantor RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  configure_file(doc/vantor.1.in ${CMAKE_BINARY_DIR}/vantor.1 @ONLY)
  install(TARGETS vantor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/vantor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VENDOR vantor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Writes every embedded SEQ music sequence as a Standard MIDI File")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
