#include "text/progress_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// True when a cut before byte i leaves whole characters: i is no second byte
// of a double-byte character, nor a UTF-8 continuation byte (a byte 80-BF
// that leads a pair in the code page starts a character all the same).
bool startsCharacter(const std::string& text, const std::vector<bool>& trail, std::size_t i,
                     platform::LeadByteTest isLead) {
  const unsigned char byte = static_cast<unsigned char>(text[i]);
  return !trail[i] && (byte < 0x80 || byte > 0xBF || isLead(byte));
}

// The name in at most room bytes: whole, or "..." and as much of its end as fits.
std::string fitName(const std::string& name, std::size_t room, platform::LeadByteTest isLead) {
  static const std::string kCut = "...";
  if (name.size() <= room) return name;
  if (room <= kCut.size()) return kCut;
  const std::vector<bool> trail = platform::trailByteMask(name, isLead);
  std::size_t from = name.size() - (room - kCut.size());
  while (from < name.size() && !startsCharacter(name, trail, from, isLead)) ++from;
  return kCut + name.substr(from);
}

}  // namespace

std::string byteCount(std::int64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Moves up once the figure would show as 1024.0.
  while (value >= 1023.95 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string statusLine(const std::string& name, const InputProgress& progress, std::size_t width,
                       platform::LeadByteTest isLead) {
  const std::string scanned = byteCount(progress.scanned);
  const bool sized = progress.size >= 0;
  std::string percent;
  if (sized) {
    percent =
        std::to_string(progress.size > 0 ? std::min<std::int64_t>(100, progress.scanned * 100 / progress.size) : 100) +
        "%";
  }
  const std::string total = sized ? " of " + byteCount(progress.size) : "";
  const std::string inParentheses = sized ? " (" + percent + ")" : "";
  const std::string rate = ", " + byteCount(progress.bytesPerSecond) + "/s";
  const std::string count = ", " + counted(progress.sequences, "sequence", "sequences") + " written";
  const std::string shortCount = ", " + std::to_string(progress.sequences) + " written";

  // The figures from the fullest on, each giving up one thing more, so that
  // no figure is ever cut: the rate, then the total size, then (the name
  // shortened meanwhile) the words, then the bytes where the percent stays.
  const std::string withName[] = {
      ": " + scanned + total + inParentheses + rate + count,
      ": " + scanned + total + inParentheses + count,
  };
  const std::string withCutName[] = {
      ": " + scanned + inParentheses + count,
      ": " + scanned + inParentheses + shortCount,
      ": " + (sized ? percent : scanned) + shortCount,
  };
  for (const std::string& figures : withName) {
    if (name.size() + figures.size() <= width) return name + figures;
  }
  static const std::size_t kLeast = 3;  // "..."
  for (const std::string& figures : withCutName) {
    if (std::min(name.size(), kLeast) + figures.size() <= width) {
      return fitName(name, width - figures.size(), isLead) + figures;
    }
  }
  // No room for even "...": the figures alone, or nothing.
  const std::string least = withCutName[2].substr(2);
  return least.size() <= width ? least : std::string();
}

std::string summaryLine(long long converted, long long sequences, long long replaced, long long failed) {
  std::string line = "vantor: " + counted(converted, "input", "inputs") + " converted, " +
                     counted(sequences, "sequence", "sequences") + " written";
  if (replaced > 0) line += " (" + std::to_string(replaced) + " replaced a file of the same name from this run)";
  return line + ", " + std::to_string(failed) + " failed";
}
