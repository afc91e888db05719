# Fails, naming them and the command that mends them, when clang-format would
# change any source of the tree as .clang-format describes it.
#   cmake -DSOURCE=<top folder> -DCLANG_FORMAT=<clang-format> -P check_format.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE}
     ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h ${SOURCE}/tests/*.cpp ${SOURCE}/tests/*.h
     ${SOURCE}/fuzz/*.cpp ${SOURCE}/fuzz/*.h ${SOURCE}/bench/*.cpp ${SOURCE}/bench/*.h)
set(unformatted)
foreach(source ${sources})
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${source}
                  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    list(APPEND unformatted ${source})
  endif()
endforeach()
if(unformatted)
  list(JOIN unformatted " " files)
  list(JOIN unformatted "\n  " lines)
  message(FATAL_ERROR "Not formatted as .clang-format says:\n  ${lines}\n"
                      "Mend them from the top folder with: ${CLANG_FORMAT} -i ${files}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources formatted as .clang-format says")
