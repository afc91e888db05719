#include "text/path_parts.h"

#include <string>

#include "text/output_name.h"

using platform::isTrailByte;
using platform::LeadByteTest;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// True when text[begin, end) is the component "." or "..".
bool isDotComponent(const std::string& text, std::size_t begin, std::size_t end) {
  const std::size_t length = end - begin;
  return (length == 1 && text[begin] == '.') || (length == 2 && text[begin] == '.' && text[begin + 1] == '.');
}

// Where the parts of a path end, as offsets into it: the drive is
// [0, driveEnd), the directory [driveEnd, nameStart), the base name
// [nameStart, nameEnd) and the extension the rest.
struct PartEnds {
  std::size_t driveEnd;
  std::size_t nameStart;
  std::size_t nameEnd;
};

PartEnds findParts(const std::string& path, LeadByteTest isLead) {
  // One pass over the characters, so that no byte of a double-byte one is
  // taken for a colon, separator or dot.
  std::size_t driveEnd = 0;
  std::size_t componentStart = 0;  // after the last separator
  std::size_t lastDot = std::string::npos;
  for (std::size_t i = 0; i < path.size(); i += platform::characterLength(path, i, isLead)) {
    const char c = path[i];
    if (c == ':' && i == 1) {
      driveEnd = 2;
    } else if (isSeparator(c)) {
      componentStart = i + 1;
    } else if (c == '.') {
      lastDot = i;
    }
  }
  // A separator or dot inside the drive counts as the drive's.
  if (componentStart < driveEnd) componentStart = driveEnd;

  std::size_t end = path.size();
  if (lastDot != std::string::npos && lastDot >= componentStart && !isDotComponent(path, componentStart, end)) {
    end = lastDot;
  }
  // A trailing "." or ".." names a directory, not a file.
  if (end > componentStart && isDotComponent(path, componentStart, end)) componentStart = end;
  return {driveEnd, componentStart, end};
}

}  // namespace

bool endsWithSeparator(const std::string& text, LeadByteTest isLead) {
  return !text.empty() && isSeparator(text.back()) && !isTrailByte(text, text.size() - 1, isLead);
}

PathParts splitPath(const std::string& path, LeadByteTest isLead) {
  const PartEnds ends = findParts(path, isLead);
  PathParts parts;
  parts.drive = path.substr(0, ends.driveEnd);
  parts.dir = path.substr(ends.driveEnd, ends.nameStart - ends.driveEnd);
  parts.name = path.substr(ends.nameStart, ends.nameEnd - ends.nameStart);
  parts.ext = path.substr(ends.nameEnd);
  return parts;
}

std::string getDrive(const std::string& path, LeadByteTest isLead) { return splitPath(path, isLead).drive; }
std::string getDir(const std::string& path, LeadByteTest isLead) { return splitPath(path, isLead).dir; }
std::string getName(const std::string& path, LeadByteTest isLead) { return splitPath(path, isLead).name; }
std::string getExt(const std::string& path, LeadByteTest isLead) { return splitPath(path, isLead).ext; }

std::string makeNumberedPath(const std::string& path, const std::string& ext, long long n, LeadByteTest isLead) {
  const PathParts parts = splitPath(path, isLead);
  std::string result;
  if (!parts.drive.empty()) {
    result += parts.drive[0];
    result += ':';
  }
  result += parts.dir;
  if (!parts.dir.empty() && !endsWithSeparator(parts.dir, isLead)) result += '\\';
  result += numberedName(parts.name, n);
  if (ext.empty() || ext[0] != '.') result += '.';
  result += ext;
  return result;
}

std::string outputStem(const std::string& outDir, const std::string& inputName, LeadByteTest isLead) {
  const PartEnds ends = findParts(inputName, isLead);
  std::string stem;
  stem.reserve(outDir.size() + (ends.nameEnd - ends.nameStart));
  stem += outDir;
  stem.append(inputName, ends.nameStart, ends.nameEnd - ends.nameStart);
  return stem;
}

std::string outputPath(const std::string& stem, long long n) { return numberedName(stem, n, kOutputExtension); }

std::string outputPath(const std::string& outDir, const std::string& inputName, long long n, LeadByteTest isLead) {
  return outputPath(outputStem(outDir, inputName, isLead), n);
}
