#pragma once

// Exit statuses of a run, one name per value.
enum ExitStatus : int {
  kExitSuccess = 0,   // every input handled, whatever happened to each; or --help/--version
  kExitFailure = -1,  // no arguments (the usage line), or a run aborted by an unexpected failure
  kExitNoSpace = 1,   // no memory for the argument list
  kExitEscaped = 3,   // a failure escaped the run loop
  kExitNoStdout = 4,  // standard output could not be written; the files were, all the same
};
