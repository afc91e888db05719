#include "cli/run_loop.h"

#include "cli/info_request.h"
#include "cli/wildcard.h"
#include "convert/convert.h"
#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "platform/arguments.h"
#include "platform/dir_search.h"
#include "platform/interrupt.h"
#include "platform/no_space.h"
#include "text/console.h"
#include "text/path_parts.h"

int runLoop(const std::vector<std::string>& args) {
  if (args.size() <= 1) {
    printUsage();
    return kExitFailure;
  }
  if (answerInfoRequest(args)) return kExitSuccess;

  std::string outDir;
  std::vector<const std::string*> inputs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (endsWithSeparator(args[i])) {
      outDir = args[i];
    } else {
      inputs.push_back(&args[i]);
    }
  }

  for (const std::string* path : inputs) {
    File input(*path);
    try {
      convert(input, outDir);
    } catch (const EMyException&) {
      // Already reported where it happened; this input is done.
    } catch (...) {
      console::writeAbortMessage();
      return kExitFailure;
    }
  }
  return kExitSuccess;
}

int runMain(int argc, char** argv) {
  platform::installInterruptCleanup();
  try {
    std::vector<std::string> args;
    try {
      args = expandArguments(platform::commandLineArguments(argc, argv), platform::searchDirectory);
    } catch (const ENoSpace& e) {
      // Written in pieces: there may be no memory for anything else.
      console::writeErrorText("\n");
      console::writeErrorText(e.what());
      console::writeErrorText("\n");
      return kExitNoSpace;
    }
    return runLoop(args);
  } catch (...) {
    console::writeErrorText("\nAbnormal program termination\n");
    return kExitEscaped;
  }
}
