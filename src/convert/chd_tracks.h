// A CD image's tracks as its CHD metadata lists them ("CHT2" entries, or
// "CHTR" in older images), laid out frame after frame in the image: each
// track's frames padded to a multiple of 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chd {

// What a track's frames hand on to the scan.
enum class TrackData {
  none,     // audio, mode 2 form 2
  sectors,  // whole 2352-byte sectors, read as a raw image's
  cooked,   // 2048 data bytes at the frame's start
  mode2,    // 2336 bytes: a subheader, then a form 1 sector's data
};

struct Track {
  TrackData data;
  std::uint64_t firstFrame;  // in the image
  std::uint64_t frames;
};

constexpr std::uint32_t kTrackTag = 0x43485432;     // "CHT2"
constexpr std::uint32_t kOldTrackTag = 0x43485452;  // "CHTR"
constexpr std::uint64_t kTrackPadding = 4;

// Adds the track whose metadata text is text (n bytes, perhaps ending in a
// NUL) to tracks, after those before it: an empty string, or why the text
// cannot be read (a track number out of turn, a type vantor does not know).
std::string addTrack(const char* text, std::size_t n, std::vector<Track>& tracks);

// Whether the tracks fit an image of that many frames: an empty string, or why not.
std::string checkTracksFit(const std::vector<Track>& tracks, std::uint64_t frames);

}  // namespace chd
