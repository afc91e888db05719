# Install rules and CPack: elsewhere than on Windows a .tar.gz that unpacks
# anywhere, and on Linux a Debian package that installs to /usr, the licence in the copyright file as
# Debian has it; on Windows a .zip of vantor.exe, the README and the licence
# (LICENSE.txt, which opens where it is double-clicked).
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS vantor RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  # Manual pages and changelogs are shipped compressed, without a time stamp
  # in the gzip header, so the same source makes the same package.
  configure_file(doc/vantor.1.in ${CMAKE_BINARY_DIR}/vantor.1 @ONLY)
  foreach(file ${CMAKE_BINARY_DIR}/vantor.1 ${PROJECT_SOURCE_DIR}/doc/changelog)
    get_filename_component(name ${file} NAME)
    execute_process(COMMAND gzip -9nc ${file} OUTPUT_FILE ${CMAKE_BINARY_DIR}/${name}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/changelog)
  install(TARGETS vantor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/vantor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md doc/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR TGZ)
  # The archive is named for the system and processor: vantor-1.0.0-Linux-aarch64.tar.gz.
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
endif()

set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VENDOR vantor)
set(CPACK_PACKAGE_CONTACT "vantor maintainers <maintainers@vantor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "vantor scans any file, a sequence file of its own or a large archive or disc
image, for every music sequence in the SEQ format (signature pQES) and
writes each one as a Standard MIDI File.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

# Only the Debian package installs to /usr; the archive keeps its own top folder.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackPerGenerator.cmake)
include(CPack)
