# With zlib hidden, configure stops with one line that names the package to
# install:
#     cmake -DSOURCE=<tree> -DWORK=<scratch dir> -DGENERATOR=<g> -DCXX=<c++> -P without_zlib.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
                        -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "configure (status ${status}):\n${out}")
if(status EQUAL 0)
  message(FATAL_ERROR "configure went on without zlib")
endif()
string(REGEX MATCHALL "[^\n]*needs zlib[^\n]*" said "${out}")
set(expected "  vantor needs zlib: install zlib1g-dev (apt-get install zlib1g-dev)")
if(NOT said STREQUAL expected)
  message(FATAL_ERROR "configure said '${said}', not the one line '${expected}'")
endif()
file(REMOVE_RECURSE ${WORK})
