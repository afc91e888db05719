#include "text/path_parts.h"

#include <string>
#include <vector>

#include "text/output_name.h"

using platform::isTrailByte;
using platform::LeadByteTest;
using platform::trailByteMask;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// True when text[begin, end) is the component "." or "..".
bool isDotComponent(const std::string& text, std::size_t begin, std::size_t end) {
  const std::size_t length = end - begin;
  return (length == 1 && text[begin] == '.') || (length == 2 && text[begin] == '.' && text[begin + 1] == '.');
}

}  // namespace

bool endsWithSeparator(const std::string& text, LeadByteTest isLead) {
  return !text.empty() && isSeparator(text.back()) && !isTrailByte(text, text.size() - 1, isLead);
}

PathParts splitPath(const std::string& path, LeadByteTest isLead) {
  const std::vector<bool> trail = trailByteMask(path, isLead);
  auto is = [&](std::size_t i, char c) { return path[i] == c && !trail[i]; };

  PathParts parts;
  const std::size_t driveEnd = (path.size() >= 2 && is(1, ':')) ? 2 : 0;
  parts.drive = path.substr(0, driveEnd);

  // The final component starts after the last separator.
  std::size_t componentStart = driveEnd;
  for (std::size_t i = path.size(); i > driveEnd; --i) {
    if (isSeparator(path[i - 1]) && !trail[i - 1]) {
      componentStart = i;
      break;
    }
  }

  std::size_t end = path.size();
  if (!isDotComponent(path, componentStart, end)) {
    for (std::size_t i = end; i > componentStart; --i) {
      if (is(i - 1, '.')) {
        parts.ext = path.substr(i - 1);
        end = i - 1;
        break;
      }
    }
  }
  // A trailing "." or ".." names a directory, not a file.
  if (end > componentStart && isDotComponent(path, componentStart, end)) componentStart = end;

  parts.dir = path.substr(driveEnd, componentStart - driveEnd);
  parts.name = path.substr(componentStart, end - componentStart);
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
  return outDir + getName(inputName, isLead);
}

std::string outputPath(const std::string& stem, long long n) { return numberedName(stem, n) + kOutputExtension; }

std::string outputPath(const std::string& outDir, const std::string& inputName, long long n, LeadByteTest isLead) {
  return outputPath(outputStem(outDir, inputName, isLead), n);
}
