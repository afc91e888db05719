/*
 * Reads the text of a CD image's track entries and works out where each track lies in the image.
 * addTrack must be called in track order, because both the number it expects and the first frame
 * come from the tracks already added. checkTracksFit is for the finished list.
 */
#include "convert/chd_tracks.h"

#include <cstring>

namespace chd {

namespace {

struct TypeName {
  const char* name;
  TrackData data;
};

// Names are compared whole, so MODE1 does not match MODE1_RAW and the order here does not matter.
const TypeName kTypes[] = {
    {"MODE1_RAW", TrackData::sectors},  {"MODE2_RAW", TrackData::sectors}, {"MODE1", TrackData::cooked},
    {"MODE2_FORM1", TrackData::cooked}, {"MODE2", TrackData::mode2},       {"MODE2_FORM_MIX", TrackData::mode2},
    {"MODE2_FORM2", TrackData::none},   {"AUDIO", TrackData::none},
};

// The value of the field "key:" in the words of text, or false where it is missing.
bool field(const std::string& text, const char* key, std::string& value) {
  const std::string wanted = std::string(key) + ":";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    // Compared only at the start of a word, so a key is not found inside a longer one. The first
    // match wins, and its value may be empty.
    if (text.compare(at, wanted.size(), wanted) == 0 && end - at >= wanted.size()) {
      value = text.substr(at + wanted.size(), end - at - wanted.size());
      return true;
    }
    at = end + 1;
  }
  return false;
}

// A decimal count of at most 9 digits (far beyond a disc's frames).
bool number(const std::string& text, std::uint64_t& value) {
  // Nine digits also keep the sums of frames far from overflowing 64 bits.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

std::string addTrack(const char* text, std::size_t n, std::vector<Track>& tracks) {
  // Ends at the first NUL, or after n bytes where there is none.
  const std::string words(text, strnlen(text, n));
  const std::string ordinal = std::to_string(tracks.size() + 1);
  std::string value;
  std::uint64_t number_ = 0;
  if (!field(words, "TRACK", value) || !number(value, number_) || number_ != tracks.size() + 1) {
    return "the CHD image's track list is damaged (track " + ordinal + " is missing)";
  }
  if (!field(words, "TYPE", value)) return "the CHD image's track " + ordinal + " has no type";
  const TypeName* type = nullptr;
  for (const TypeName& known : kTypes) {
    if (value == known.name) type = &known;
  }
  if (!type) return "the CHD image's track " + ordinal + " is of a type vantor does not know: " + value;
  std::uint64_t frames = 0;
  if (!field(words, "FRAMES", value) || !number(value, frames)) {
    return "the CHD image's track " + ordinal + " has no count of frames";
  }
  std::uint64_t first = 0;
  if (!tracks.empty()) {
    const Track& last = tracks.back();
    // Rounds up to the padding: a track of 10 frames from frame 0 puts the next at 12. The track
    // itself keeps its count of 10, which lets the reader pass over frames 10 and 11.
    first = last.firstFrame + (last.frames + kTrackPadding - 1) / kTrackPadding * kTrackPadding;
  }
  tracks.push_back({type->data, first, frames});
  return "";
}

std::string checkTracksFit(const std::vector<Track>& tracks, std::uint64_t frames) {
  if (tracks.empty()) return "a CHD image that is not of a CD (it lists no tracks)";
  const Track& last = tracks.back();
  // Tracks are laid out in ascending order, so the last one's end stands for all. Padding after it
  // is not required.
  if (last.firstFrame + last.frames > frames) return "the CHD image's track list does not fit the image";
  return "";
}

}  // namespace chd
