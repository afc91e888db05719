// A CD image's track list read from its CHD metadata texts, and laid out in
// the image's frames: each track padded to a multiple of 4; the type of each
// track telling what its frames hold for a scan; and the texts that cannot
// be read.
#include "convert/chd_tracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chd::Track;
using chd::TrackData;

std::string text(int track, const std::string& type, int frames) {
  return "TRACK:" + std::to_string(track) + " TYPE:" + type + " SUBTYPE:NONE FRAMES:" + std::to_string(frames) +
         " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0";
}

std::string add(std::vector<Track>& tracks, const std::string& words, bool nul = true) {
  std::string bytes = words;
  if (nul) bytes += '\0';
  return chd::addTrack(bytes.data(), bytes.size(), tracks);
}

TEST(ChdTracksTest, TracksFollowEachOtherPaddedToFourFrames) {
  std::vector<Track> tracks;
  ASSERT_EQ(add(tracks, text(1, "MODE1_RAW", 301)), "");
  ASSERT_EQ(add(tracks, text(2, "AUDIO", 4)), "");
  // The older form, without the pregap's fields and without a NUL.
  ASSERT_EQ(add(tracks, "TRACK:3 TYPE:MODE2_RAW SUBTYPE:RW FRAMES:1", false), "");
  ASSERT_EQ(add(tracks, text(4, "MODE1", 7)), "");
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_EQ(tracks[0].firstFrame, 0u);
  EXPECT_EQ(tracks[0].frames, 301u);
  EXPECT_EQ(tracks[1].firstFrame, 304u);
  EXPECT_EQ(tracks[2].firstFrame, 308u);
  EXPECT_EQ(tracks[3].firstFrame, 312u);
  EXPECT_EQ(tracks[3].frames, 7u);
  // The last track's padding need not be in the image.
  EXPECT_EQ(chd::checkTracksFit(tracks, 319), "");
  EXPECT_EQ(chd::checkTracksFit(tracks, 318), "the CHD image's track list does not fit the image");
  EXPECT_EQ(chd::checkTracksFit({}, 100), "a CHD image that is not of a CD (it lists no tracks)");
}

TEST(ChdTracksTest, EachTypeSaysWhatItsFramesHold) {
  const struct {
    const char* type;
    TrackData data;
  } cases[] = {{"MODE1_RAW", TrackData::sectors}, {"MODE2_RAW", TrackData::sectors},
               {"MODE1", TrackData::cooked},      {"MODE2_FORM1", TrackData::cooked},
               {"MODE2", TrackData::mode2},       {"MODE2_FORM_MIX", TrackData::mode2},
               {"MODE2_FORM2", TrackData::none},  {"AUDIO", TrackData::none}};
  for (const auto& c : cases) {
    std::vector<Track> tracks;
    ASSERT_EQ(add(tracks, text(1, c.type, 10)), "") << c.type;
    EXPECT_EQ(tracks[0].data, c.data) << c.type;
  }
}

TEST(ChdTracksTest, TextsThatCannotBeReadSayWhy) {
  const struct {
    std::string words;
    const char* reason;
  } cases[] = {
      {text(2, "MODE3", 10), "the CHD image's track 2 is of a type vantor does not know: MODE3"},
      {text(1, "MODE1_RAW", 10).replace(0, 7, "TRACK:3"), "the CHD image's track list is damaged (track 2 is missing)"},
      {text(2, "MODE1_RAW", 10).replace(36, 6, "FRAMEZ"), "the CHD image's track 2 has no count of frames"},
      {"TRACK:2 TYPE:AUDIO FRAMES:1O", "the CHD image's track 2 has no count of frames"},
      {"TRACK:2 SUBTYPE:NONE FRAMES:10", "the CHD image's track 2 has no type"},
  };
  for (const auto& c : cases) {
    std::vector<Track> tracks;
    ASSERT_EQ(add(tracks, text(1, "AUDIO", 10)), "");
    EXPECT_EQ(add(tracks, c.words), c.reason) << c.words;
    EXPECT_EQ(tracks.size(), 1u);
  }
}

}  // namespace
