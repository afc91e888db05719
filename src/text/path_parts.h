#pragma once

#include <cstddef>
#include <string>

#include "platform/dbcs.h"
#include "platform/system.h"

// Path texts are byte strings in the system code page. A byte that belongs to
// a double-byte character never counts as a separator, dot or colon.

// True when the text ends in a '\' or '/' that is a character of its own.
bool endsWithSeparator(const std::string& text, platform::LeadByteTest isLead = platform::isLeadByte);

// The parts of a path: drive ("C:"), directory (up to and including the last
// separator, or a final "." or ".." component), base name, extension (with its dot).
struct PathParts {
  std::string drive;
  std::string dir;
  std::string name;
  std::string ext;
};
PathParts splitPath(const std::string& path, platform::LeadByteTest isLead = platform::isLeadByte);

std::string getDrive(const std::string& path, platform::LeadByteTest isLead = platform::isLeadByte);
std::string getDir(const std::string& path, platform::LeadByteTest isLead = platform::isLeadByte);
std::string getName(const std::string& path, platform::LeadByteTest isLead = platform::isLeadByte);
std::string getExt(const std::string& path, platform::LeadByteTest isLead = platform::isLeadByte);

// The path rebuilt with its base name numbered n (numberedName) and ext as
// its extension: ("data\bgm.seq", "mid", 7) gives "data\bgm07.mid".
std::string makeNumberedPath(const std::string& path, const std::string& ext, long long n,
                             platform::LeadByteTest isLead = platform::isLeadByte);

// What every output path of an input starts with: outDir and the input's base name.
std::string outputStem(const std::string& outDir, const std::string& inputName,
                       platform::LeadByteTest isLead = platform::isLeadByte);
// Where output n of an input goes: its stem numbered n (numberedName), with kOutputExtension.
std::string outputPath(const std::string& stem, long long n);
std::string outputPath(const std::string& outDir, const std::string& inputName, long long n,
                       platform::LeadByteTest isLead = platform::isLeadByte);
