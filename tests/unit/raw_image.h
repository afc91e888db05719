// Raw CD images made for the tests: sectors of 2352 bytes (2448 with
// subchannel data), whose error-correction bytes, subchannel data and
// sectors that hold no data are filled with bytes that would start a
// sequence, repair a tempo or end a track if they were ever taken as data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "test_support.h"

namespace raw {

constexpr std::size_t kSector = 2352;
constexpr std::size_t kSubchannelSector = 2448;
constexpr std::size_t kData = 2048;

enum class Kind { mode1, form1, form2, mode0, audio };

inline bool holdsData(Kind kind) { return kind == Kind::mode1 || kind == Kind::form1; }

// "pQES", FF 51, 00 FF 2F 00, over and over.
inline Bytes noise(std::size_t n) {
  static const unsigned char kNoise[] = {'p', 'Q', 'E', 'S', 0xFF, 0x51, 0x00, 0xFF, 0x2F, 0x00};
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = kNoise[i % sizeof kNoise];
  return bytes;
}

inline unsigned char bcd(std::size_t value) { return static_cast<unsigned char>(value / 10 * 16 + value % 10); }

// Sector number index of a track: its sync, header (address and mode) and,
// in mode 2, subheader; data (2048 bytes) for a data sector; noise for the
// rest.
inline Bytes sector(Kind kind, const Bytes& data, std::size_t index, bool subchannel = false) {
  Bytes bytes;
  if (kind != Kind::audio) {
    const std::size_t frame = index + 150;  // the first data track starts two seconds in
    bytes = {0x00,
             0xFF,
             0xFF,
             0xFF,
             0xFF,
             0xFF,
             0xFF,
             0xFF,
             0xFF,
             0xFF,
             0xFF,
             0x00,
             bcd(frame / 75 / 60),
             bcd(frame / 75 % 60),
             bcd(frame % 75)};
    bytes.push_back(kind == Kind::mode1 ? 1 : kind == Kind::mode0 ? 0 : 2);
    if (kind == Kind::form1 || kind == Kind::form2) {
      // Form 2 realtime video; form 1 realtime data, so that only bit 5 tells them apart.
      const unsigned char submode = kind == Kind::form2 ? 0x64 : 0x48;
      const Bytes subheader = {0x01, 0x00, submode, 0x00, 0x01, 0x00, submode, 0x00};
      bytes.insert(bytes.end(), subheader.begin(), subheader.end());
    }
  }
  if (holdsData(kind)) bytes.insert(bytes.end(), data.begin(), data.end());
  const Bytes rest = noise((subchannel ? kSubchannelSector : kSector) - bytes.size());
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// data padded with zeros to whole sectors, as an image holds it.
inline Bytes padded(Bytes data) {
  data.resize((data.size() + kData - 1) / kData * kData, 0);
  return data;
}

// An image of the sectors of the given kinds, in turn and over again, the
// data sectors holding data (padded) one after another; it ends with the
// last data sector.
inline Bytes image(const Bytes& data, const std::vector<Kind>& kinds, bool subchannel = false) {
  const Bytes whole = padded(data);
  Bytes bytes;
  std::size_t taken = 0;
  for (std::size_t index = 0; taken < whole.size(); ++index) {
    const Kind kind = kinds[index % kinds.size()];
    Bytes part;
    if (holdsData(kind)) {
      part.assign(whole.begin() + static_cast<std::ptrdiff_t>(taken),
                  whole.begin() + static_cast<std::ptrdiff_t>(taken + kData));
      taken += kData;
    }
    const Bytes one = sector(kind, part, index, subchannel);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

}  // namespace raw
