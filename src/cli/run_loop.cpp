#include "cli/run_loop.h"

#include "cli/info_request.h"
#include "cli/wildcard.h"
#include "convert/convert.h"
#include "convert/progress.h"
#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "platform/arguments.h"
#include "platform/dir_search.h"
#include "platform/interrupt.h"
#include "platform/no_space.h"
#include "text/console.h"
#include "text/path_parts.h"
#include "text/progress_text.h"

namespace {

// The status of a run that did what it was asked, as far as standard output
// lets it say so.
int statusOfCompletedRun() { return console::standardOutputFailed() ? kExitNoStdout : kExitSuccess; }

}  // namespace

int runLoop(const std::vector<std::string>& args) {
  if (args.size() <= 1) {
    printUsage();
    return kExitFailure;
  }
  if (answerInfoRequest(args)) return statusOfCompletedRun();

  std::string outDir;
  std::vector<const std::string*> inputs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (endsWithSeparator(args[i])) {
      outDir = args[i];
    } else {
      inputs.push_back(&args[i]);
    }
  }

  Progress progress(console::errorStreamIsTerminal());
  long long converted = 0;
  long long failed = 0;
  for (const std::string* path : inputs) {
    File input(*path);
    try {
      convert(input, outDir, progress);
      ++converted;
    } catch (const EMyException&) {
      // Already reported where it happened; this input is done.
      ++failed;
    } catch (...) {
      console::writeAbortMessage();
      return kExitFailure;
    }
  }
  if (progress.shown()) console::putErrorLine(summaryLine(converted, progress.sequencesWritten(), failed));
  return statusOfCompletedRun();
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
