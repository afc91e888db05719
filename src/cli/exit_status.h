#pragma once

// Exit statuses of a run, one name per meaning (a usage line and an abort
// share -1). When several apply, an abort or an escape (3) ends the run at
// once; of the rest a failed file (2) comes before a failed standard output (4).
enum ExitStatus : int {
  kExitSuccess = 0,     // every input converted and every output written; or --help/--version
  kExitUsage = -1,      // no arguments: the usage line
  kExitAborted = -1,    // a run aborted by an unexpected failure
  kExitNoSpace = 1,     // no memory for the argument list
  kExitFileFailed = 2,  // an input or output failed (each is reported); the others were converted;
                        // or a folder named last without its separator, and nothing converted
  kExitEscaped = 3,     // a failure escaped the run loop
  kExitNoStdout = 4,    // standard output could not be written; the files were, all the same
};
