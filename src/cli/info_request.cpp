#include "cli/info_request.h"

#include "platform/system.h"
#include "text/console.h"
#include "text/hints.h"

namespace {

const char kUsage[] = "usage : vantor seq_file [dir]";

// What follows the usage line for --help: the manual page in brief. Its
// synopsis is the first two lines.
const char* const kHelp[] = {
    "        vantor --help | --version",
    "Writes each \"pQES\" sequence in the inputs as a Standard MIDI File.",
    "  seq_file  an input, converted in order; there may be many. One with * or ?",
    "            in its last part is a pattern for the files it matches.",
    "  dir       the output folder (else the current one): an argument that ends",
    "            in / or \\, the last one wins; it must exist. Without the / or \\",
    "            it is an input, but a folder named last, after inputs and with no",
    "            dir given, stops the run before anything is written (status 2).",
    "Outputs: <dir><input's base name><index>.mid, the index counted from 00 for",
    "each input (songs00.mid, songs01.mid, ...), replacing files of that name.",
    "Exit status: 0 every input converted and every output written;",
    "1 no memory for the argument list; 2 an input or output failed (each is",
    "reported; the others were converted), or a folder came last without its",
    "/ or \\ (nothing converted); 3 abnormal program termination;",
};

// The end of the help: the last statuses, with the one a signal gives where
// a shell reports one, and where the rest is written: the manual page (see
// manualPointer), or on Windows the README beside the program.
const char* const kPosixEnd[] = {
    "4 standard output could not be written (the files were); 255 (-1) no",
    "arguments, or the run aborted for lack of memory; 128+N ended by signal N.",
};
const char* const kWindowsEnd[] = {
    "4 standard output could not be written (the files were); 255 (-1) no",
    "arguments, or the run aborted for lack of memory.",
};

// "/?" asks for help at the Windows prompt, where no file can be named so.
bool asksForWindowsHelp(const std::string& arg) {
  return arg == "/?" && platform::commandStyle() == platform::CommandStyle::windows;
}

bool asksForHelp(const std::string& arg) { return arg == "--help" || asksForWindowsHelp(arg); }

// The prefixes whose share/man every man searches.
bool searchedByMan(const std::string& prefix) { return prefix == "/usr/" || prefix == "/usr/local/"; }

}  // namespace

std::string manualPointer(const std::string& program, const std::function<bool(const std::string&)>& exists) {
  const std::string plain = "See man vantor for more.";
  const std::size_t name = program.rfind('/');
  if (name == std::string::npos || name < 4 || program.compare(name - 4, 4, "/bin") != 0) return plain;
  const std::string prefix = program.substr(0, name - 3);
  const std::string page = prefix + "share/man/man1/vantor.1.gz";
  if (searchedByMan(prefix) || !exists(page)) return plain;
  return "See man -l " + commandWord(page, platform::CommandStyle::posix) + " for more.";
}

void printUsage(Console& console) { console.putLine(kUsage); }

void keepHelpRequest(std::vector<platform::Argument>& args) {
  if (args.size() == 2 && asksForWindowsHelp(args[1].text)) args[1].wildcard = false;
}

bool answerInfoRequest(const std::vector<std::string>& args, Console& console) {
  if (args.size() != 2) return false;
  if (asksForHelp(args[1])) {
    printUsage(console);
    for (const char* line : kHelp) console.putLine(line);
    const bool windows = platform::commandStyle() == platform::CommandStyle::windows;
    for (const char* line : windows ? kWindowsEnd : kPosixEnd) console.putLine(line);
    console.putLine(windows ? "See README.md beside vantor.exe for more."
                            : manualPointer(platform::programPath(), platform::pathExists));
    return true;
  }
  if (args[1] == "--version") {
    console.putLine("vantor " VANTOR_VERSION);
    return true;
  }
  return false;
}
