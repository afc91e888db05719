#include "cli/run_loop.h"

#include <cstdio>

#include "cli/info_request.h"
#include "cli/no_space.h"
#include "cli/wildcard.h"
#include "convert/convert.h"
#include "convert/path_parts.h"
#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "platform/arguments.h"
#include "platform/dir_search.h"

namespace {

// "中断します" ("aborting") in code page 932, as users have always seen it.
const char kAbortMessage[] = "\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\n";

void writeError(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace

int runLoop(const std::vector<std::string>& args) {
  if (args.size() <= 1) {
    printUsage();
    return kExitUsage;
  }
  if (answerInfoRequest(args)) return kExitInfo;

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
      writeError(kAbortMessage);
      return kExitAborted;
    }
  }
  return kExitDone;
}

int runMain(int argc, char** argv) {
  try {
    std::vector<std::string> args;
    try {
      args = expandArguments(platform::commandLineArguments(argc, argv), platform::searchDirectory);
    } catch (const ENoSpace& e) {
      // Written in pieces: there may be no memory for anything else.
      writeError("\n");
      writeError(e.what());
      writeError("\n");
      return kExitNoSpace;
    }
    return runLoop(args);
  } catch (...) {
    writeError("\nAbnormal program termination\n");
    return kExitEscaped;
  }
}
