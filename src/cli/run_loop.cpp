#include "cli/run_loop.h"

#include <algorithm>
#include <utility>

#include "cli/argument_checks.h"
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
#include "text/hints.h"
#include "text/path_parts.h"
#include "text/progress_text.h"

namespace {

// The status of a run that did what it was asked, as far as its files and
// standard output let it say so.
int statusOfCompletedRun(const Console& console, long long failed) {
  if (failed > 0) return kExitFileFailed;
  return console.standardOutputFailed() ? kExitNoStdout : kExitSuccess;
}

// After the reason line of the input that failed: a hint when it is a
// folder, a pattern that matched no file in a folder that exists, or (once a
// run) what looks like an option.
void hintAfterFailure(Console& console, const std::vector<std::string>& args, const std::string* input,
                      const std::string& outDir, const std::vector<UnmatchedPattern>& unmatched, bool& optionHinted) {
  if (platform::isDirectory(*input)) return console.putErrorLine(folderInputHint(*input, outDir));
  const std::size_t argument = static_cast<std::size_t>(input - args.data());
  for (const UnmatchedPattern& pattern : unmatched) {
    if (pattern.argument == argument && platform::isDirectory(pattern.folder.empty() ? "." : pattern.folder)) {
      return console.putErrorLine(unmatchedPatternHint(*input, pattern.folder, pattern.found, outDir));
    }
  }
  if (!optionHinted && looksLikeAnOption(*input)) {
    optionHinted = true;
    console.putErrorLine(notAnOptionHint(*input));
  }
}

// After the last input, before the summary: what the output folder
// argument did that was most likely not meant.
void hintsAfterRun(Console& console, const std::vector<std::string>& args, const std::string& outDir,
                   long long failed) {
  if (failed > 0) {
    const std::string missing = missingOutputFolder(outDir);
    if (!missing.empty()) console.putErrorLine(missingOutputFolderHint(missing));
  }
  const std::string prefix = backslashForSlash(args);
  if (!prefix.empty()) console.putErrorLine(backslashFolderHint(prefix));
}

}  // namespace

int runLoop(const std::vector<std::string>& args, const FileContext& files,
            const std::vector<UnmatchedPattern>& unmatched, const std::vector<std::string>& typed) {
  Console& console = files.console;
  if (args.size() <= 1) {
    printUsage(console);
    return kExitUsage;
  }
  if (answerInfoRequest(args, console)) return statusOfCompletedRun(console, 0);
  // Said whoever reads the error stream, before anything is written.
  const std::string stop = stopBeforeConverting(args, typed);
  if (!stop.empty()) {
    console.putErrorLine(stop);
    return kExitFileFailed;
  }

  std::string outDir;
  std::vector<const std::string*> inputs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (endsWithSeparator(args[i])) {
      outDir = args[i];
    } else {
      inputs.push_back(&args[i]);
    }
  }

  // A person watches: the status line, the hints and the summary.
  const bool watched = console.errorStreamIsTerminal();
  if (watched && inputs.empty()) console.putErrorLine(outputFolderOnlyHint(outDir));
  Progress progress(watched);
  long long converted = 0;
  long long failed = 0;
  bool optionHinted = false;
  for (const std::string* path : inputs) {
    File input(*path, files);
    try {
      convert(input, outDir, progress);
      ++converted;
    } catch (const EMyException&) {
      // Already reported where it happened; this input is done.
      ++failed;
      if (watched) hintAfterFailure(console, args, path, outDir, unmatched, optionHinted);
    } catch (...) {
      console.writeAbortMessage();
      return kExitAborted;
    }
  }
  failed += progress.sequencesRefused() + progress.streamsFailed();
  if (watched) {
    hintsAfterRun(console, args, outDir, failed);
    console.putErrorLine(summaryLine(converted, progress.sequencesWritten(), progress.sequencesReplaced(), failed));
  }
  return statusOfCompletedRun(console, failed);
}

int runMain(int argc, char** argv) {
  platform::installInterruptCleanup();
  // The process's own streams and files, and the buffers kept for the run,
  // which everything below is handed.
  Console console(stdout, stderr);
  BufferPool buffers;
  const FileContext files{systemStorage(), console, buffers};
  try {
    std::vector<std::string> args;
    std::vector<std::string> typed;  // before expansion, for a command shown back
    // Only a person at a terminal is told what a pattern found instead.
    std::vector<UnmatchedPattern> unmatched;
    const bool watched = console.errorStreamIsTerminal();
    try {
      std::vector<platform::Argument> given = platform::commandLineArguments(argc, argv);
      keepHelpRequest(given);
      args = expandArguments(given, platform::searchDirectory, platform::isLeadByte, watched ? &unmatched : nullptr);
      // Without a pattern args holds the arguments as typed; else their texts
      // move here, given being done with.
      const bool patterns =
          std::any_of(given.begin(), given.end(), [](const platform::Argument& arg) { return arg.wildcard; });
      for (std::size_t i = 1; patterns && i < given.size(); ++i) {
        platform::appendArgument(typed, [&] { return std::move(given[i].text); });
      }
    } catch (const platform::ENoSpace& e) {
      // Written in pieces: there may be no memory for anything else.
      console.writeErrorText("\n");
      console.writeErrorText(e.what());
      console.writeErrorText("\n");
      return kExitNoSpace;
    }
    return runLoop(args, files, unmatched, typed);
  } catch (...) {
    console.writeErrorText("\nAbnormal program termination\n");
    return kExitEscaped;
  }
}
