#include "cli/command_line.h"

#include "cli/no_space.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// How many bytes the character at i takes: a lead byte carries the next one.
std::size_t charLength(const std::string& line, std::size_t i, LeadByteTest isLead) {
  return isLead(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
}

// Where the text after the program's name starts. Backslashes mean nothing
// here: a quoted name ends at the very next quote.
std::size_t skipProgramName(const std::string& line, LeadByteTest isLead) {
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') i += charLength(line, i, isLead);
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !isBlank(line[i])) i += charLength(line, i, isLead);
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
      const std::size_t length = charLength(line, i, isLead);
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
