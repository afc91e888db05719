# Runs the cross-built Windows programs under Wine: every test command, the
# unit tests' discovery included, goes through the generated wine-run script,
# which keeps a Wine prefix of its own inside the build tree.
# Sets VANTOR_WINE_RUN to that script and makes it the emulator, or leaves
# VANTOR_WINE_RUN empty where Wine is not installed.
set(VANTOR_WINE_RUN "")
find_program(VANTOR_WINE NAMES wine64 wine HINTS /usr/lib/wine)
# The server must be the one of the same Wine.
get_filename_component(wine_dir "${VANTOR_WINE}" DIRECTORY)
find_program(VANTOR_WINESERVER NAMES wineserver HINTS "${wine_dir}" NO_DEFAULT_PATH)
if(NOT VANTOR_WINE OR NOT VANTOR_WINESERVER)
  return()
endif()

set(VANTOR_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(VANTOR_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${VANTOR_WINE_RUN} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_WINE_RUN})
