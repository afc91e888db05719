#include "cli/info_request.h"

#include "text/console.h"

void printUsage() { console::putLine("usage : vantor seq_file [dir]"); }

bool answerInfoRequest(const std::vector<std::string>& args) {
  if (args.size() != 2) return false;
  if (args[1] == "--help") {
    printUsage();
    return true;
  }
  if (args[1] == "--version") {
    console::putLine("vantor " VANTOR_VERSION);
    return true;
  }
  return false;
}
