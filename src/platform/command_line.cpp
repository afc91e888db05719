#include "platform/command_line.h"

#include "platform/no_space.h"

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Where the text after the program's name starts. Backslashes mean nothing
// here: a quoted name ends at the very next quote.
std::size_t skipProgramName(const std::string& line, LeadByteTest isLead) {
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') i += characterLength(line, i, isLead);
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !isBlank(line[i])) i += characterLength(line, i, isLead);
  }
  return i;
}

// Reads the argument that starts at i, leaving i after it.
Argument readArgument(const std::string& line, std::size_t& i, LeadByteTest isLead) {
  Argument arg;
  bool quoted = false;
  while (i < line.size() && (quoted || !isBlank(line[i]))) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      arg.text += '"';
      i += 2;
    } else if (c == '"') {
      quoted = !quoted;
      ++i;
    } else {
      if (!quoted && (c == '*' || c == '?')) arg.wildcard = true;
      const std::size_t length = characterLength(line, i, isLead);
      arg.text.append(line, i, length);
      i += length;
    }
  }
  return arg;
}

}  // namespace

std::vector<Argument> splitCommandLine(const std::string& line, LeadByteTest isLead) {
  std::vector<Argument> args;
  std::size_t i = skipProgramName(line, isLead);
  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) return args;
    appendArgument(args, [&] { return readArgument(line, i, isLead); });
  }
}

}  // namespace platform
