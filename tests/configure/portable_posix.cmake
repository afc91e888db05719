# Builds the program with VANTOR_PORTABLE_POSIX, as on a POSIX system without
# what only Linux has (files without a name, linking by descriptor, /proc),
# and runs black-box cases of outputs and the command line on it: each output
# then takes a named temporary, and nothing in the program names /proc.
#     cmake -DSOURCE=<tree> -DWORK=<scratch dir> -DGENERATOR=<g> -DCXX=<c++> -DPYTHON=<python3>
#           -DPRELOAD=<library of system faults> -P portable_posix.cmake
file(REMOVE_RECURSE ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status ${status} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  message(STATUS "${what} (status ${status}):\n${out}")
endfunction()

run(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_BUILD_TYPE=Release -DVANTOR_BUILD_TESTS=OFF -DVANTOR_PORTABLE_POSIX=ON)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed with VANTOR_PORTABLE_POSIX")
endif()
run(build ${CMAKE_COMMAND} --build ${WORK} --target vantor --parallel 4)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vantor did not build with VANTOR_PORTABLE_POSIX")
endif()
file(STRINGS ${WORK}/vantor linux_paths REGEX "/proc/")
if(linux_paths)
  message(FATAL_ERROR "the portable build still names Linux's /proc: ${linux_paths}")
endif()

# The cases that force named temporaries on Linux are what this build does
# by itself; the host is Linux, for the cases that look into /proc.
set(harness --program ${WORK}/vantor --platform linux --preload ${PRELOAD})
run(outputs ${PYTHON} ${SOURCE}/tests/blackbox/test_outputs.py ${harness}
    Links IgnoredSignals ReplacingThroughNamedTemporaries TakenNamesThroughNamedTemporaries
    FailingMoveThroughNamedTemporaries FailingCloseThroughNamedTemporaries InterruptionThroughNamedTemporaries)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the output cases fail on the portable build")
endif()
run(cli ${PYTHON} ${SOURCE}/tests/blackbox/test_cli.py ${harness})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the command-line cases fail on the portable build")
endif()
file(REMOVE_RECURSE ${WORK})
