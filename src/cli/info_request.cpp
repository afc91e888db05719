#include "cli/info_request.h"

#include "text/console.h"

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
    "            it is an input.",
    "Outputs: <dir><input's base name><index>.mid, the index counted from 00 for",
    "each input (songs00.mid, songs01.mid, ...), replacing files of that name.",
    "Exit status: 0 done, even if some inputs or outputs failed (each is",
    "reported); 255 (-1) no arguments, or the run aborted for lack of memory;",
    "1 no memory for the argument list; 3 abnormal program termination;",
    "4 standard output could not be written (the files were).",
    "See man vantor for more.",
};

}  // namespace

void printUsage() { console::putLine(kUsage); }

bool answerInfoRequest(const std::vector<std::string>& args) {
  if (args.size() != 2) return false;
  if (args[1] == "--help") {
    printUsage();
    for (const char* line : kHelp) console::putLine(line);
    return true;
  }
  if (args[1] == "--version") {
    console::putLine("vantor " VANTOR_VERSION);
    return true;
  }
  return false;
}
