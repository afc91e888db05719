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
                     LeadByteTest isLead) {
  const unsigned char byte = static_cast<unsigned char>(text[i]);
  return !trail[i] && (byte < 0x80 || byte > 0xBF || isLead(byte));
}

// The name in at most room bytes: whole, or "..." and as much of its end as fits.
std::string fitName(const std::string& name, std::size_t room, LeadByteTest isLead) {
  static const std::string kCut = "...";
  if (name.size() <= room) return name;
  if (room <= kCut.size()) return kCut;
  const std::vector<bool> trail = trailByteMask(name, isLead);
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
                       LeadByteTest isLead) {
  std::string figures = ": " + byteCount(progress.scanned);
  if (progress.size >= 0) {
    const std::int64_t percent =
        progress.size > 0 ? std::min<std::int64_t>(100, progress.scanned * 100 / progress.size) : 100;
    figures += " of " + byteCount(progress.size) + " (" + std::to_string(percent) + "%)";
  }
  figures += ", " + byteCount(progress.bytesPerSecond) + "/s, " +
             counted(progress.sequences, "sequence", "sequences") + " written";
  const std::size_t room = width > figures.size() ? width - figures.size() : 0;
  // The figures are plain ASCII: when even "..." leaves them too long, any cut will do.
  return (fitName(name, room, isLead) + figures).substr(0, width);
}

std::string summaryLine(long long converted, long long sequences, long long failed) {
  return "vantor: " + counted(converted, "input", "inputs") + " converted, " +
         counted(sequences, "sequence", "sequences") + " written, " + std::to_string(failed) + " failed";
}
