// Splitting the text of a command line into arguments, the way the Windows
// program reads its own command line. Pure text work, so it is tested everywhere.
#pragma once

#include <string>
#include <vector>

#include "platform/dbcs.h"

namespace platform {

// One argument as written on the command line, quotes removed.
struct Argument {
  std::string text;
  // A '*' or '?' stood outside every quoted stretch: the argument is a pattern.
  bool wildcard = false;

  bool operator==(const Argument& other) const { return text == other.text && wildcard == other.wildcard; }
};

// The arguments of line after the program's own name, which is skipped.
// The name ends at the first blank or tab, or, when it starts with a double
// quote, at the next double quote. Then blanks and tabs separate arguments,
// double quotes open and close stretches in which they do not, \" gives a
// literal quote inside and outside them, and isLead marks the first byte of a
// double-byte character, which is copied whole with the byte after it.
// Throws ENoSpace when memory runs out.
std::vector<Argument> splitCommandLine(const std::string& line, LeadByteTest isLead);

}  // namespace platform
