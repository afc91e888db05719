# Runs the cross-built Windows programs under Wine: every test command, the
# unit tests' discovery included, goes through the generated wine-run script,
# which keeps a Wine prefix of its own inside the build tree.
find_program(VANTOR_WINE NAMES wine64 wine HINTS /usr/lib/wine)
# The server must be the one of the same Wine.
get_filename_component(wine_dir "${VANTOR_WINE}" DIRECTORY)
find_program(VANTOR_WINESERVER NAMES wineserver HINTS "${wine_dir}" NO_DEFAULT_PATH)
if(NOT VANTOR_WINE OR NOT VANTOR_WINESERVER)
  message(FATAL_ERROR "The Windows tests run under Wine, which was not found "
                      "(apt-get install wine64); or configure with -DVANTOR_BUILD_TESTS=OFF.")
endif()

set(VANTOR_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
