# With GoogleTest hidden, configure says in one line that the tests are left
# out and why, the program builds and runs, and the test run fails saying
# what to install:
#     cmake -DSOURCE=<tree> -DWORK=<scratch dir> -DGENERATOR=<g> -DCXX=<c++> -P without_gtest.cmake
file(REMOVE_RECURSE ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status ${status} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  message(STATUS "${what} (status ${status}):\n${out}")
endfunction()

run(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed without GoogleTest")
endif()
string(REGEX MATCHALL "[^\n]*[Tt]ests left out[^\n]*" said "${out}")
list(LENGTH said lines)
set(expected "-- Tests left out, not installed: libgtest-dev (apt-get install libgtest-dev). Building vantor alone.")
if(NOT lines EQUAL 1 OR NOT said STREQUAL expected)
  message(FATAL_ERROR "configure said '${said}', not the one line '${expected}'")
endif()

run(build ${CMAKE_COMMAND} --build ${WORK} --target vantor --parallel 4)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vantor did not build without GoogleTest")
endif()
run(version ${WORK}/vantor --version)
if(NOT status EQUAL 0 OR NOT out MATCHES "^vantor [0-9.]+\n$")
  message(FATAL_ERROR "the program built without GoogleTest does not run")
endif()

run(test ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} --output-on-failure)
if(status EQUAL 0 OR NOT out MATCHES "apt-get install libgtest-dev[)]. Install them and configure again.")
  message(FATAL_ERROR "the test run without GoogleTest does not fail saying what to install")
endif()
file(REMOVE_RECURSE ${WORK})
