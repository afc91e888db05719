#include "convert/chd_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/chd_header.h"
#include "convert/chd_hunk.h"
#include "convert/chd_map.h"
#include "convert/chd_tracks.h"
#include "convert/scan.h"
#include "convert/sector_stage.h"
#include "fileio/file.h"

namespace {

using namespace chd;

const char kCutShort[] = "the CHD image is cut short";
// More metadata entries than any CD image has: a chain that loops.
constexpr int kMaxMetadataEntries = 1024;
constexpr std::size_t kMetadataEntryHead = 16;
constexpr std::uint32_t kMaxTrackText = 1024;
constexpr std::size_t kSubheaderSize = 8;
constexpr unsigned char kForm2 = 0x20;  // in the subheader's submode byte

std::string hunkDamaged(std::uint64_t hunk) { return "hunk " + std::to_string(hunk) + " is damaged"; }

class ChdReader {
 public:
  explicit ChdReader(Scan& scan) : scan_(scan), file_(scan.input()) {}

  void read() {
    size_ = file_.knownSize();
    if (size_ < 0) scan_.fail("a CHD image that cannot be read by seeks (a pipe); vantor reads it from a file");
    unsigned char head[kHeaderSize];
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size_, kHeaderSize));
    readAt(0, head, n);
    const std::string reason = readHeader(head, n, header_);
    if (!reason.empty()) scan_.fail(reason);
    readTracks();
    readMap();
    readHunks();
    // What lies between the parts read (padding, the hunks of a copy) is
    // passed over, but the whole file has been gone through.
    if (counted_ < static_cast<std::uint64_t>(size_)) scan_.scanned(static_cast<std::size_t>(size_ - counted_));
  }

 private:
  // Reads n bytes at offset, counted for the status line, or fails the image as cut short.
  void readAt(std::uint64_t offset, unsigned char* bytes, std::size_t n) {
    const std::uint64_t size = static_cast<std::uint64_t>(size_);
    if (offset > size || n > size - offset) scan_.fail(kCutShort);
    if (n == 0) return;
    if (file_.seek(static_cast<std::int64_t>(offset)) != 0 || !file_.read(bytes, n)) scan_.fail(kCutShort);
    count(n);
  }

  void count(std::size_t n) {
    counted_ += n;
    scan_.scanned(n);
  }

  void readTracks() {
    std::uint64_t at = header_.metadataOffset;
    for (int entries = 0; at != 0; ++entries) {
      if (entries == kMaxMetadataEntries) scan_.fail("the CHD image's metadata is damaged");
      unsigned char head[kMetadataEntryHead];
      readAt(at, head, sizeof head);
      const std::uint32_t tag = be32(head);
      const std::uint32_t length = be24(head + 5);
      if (tag == kTrackTag || tag == kOldTrackTag) {
        if (length > kMaxTrackText) scan_.fail("the CHD image's track list is damaged");
        std::vector<char> text(std::max<std::uint32_t>(length, 1));
        readAt(at + kMetadataEntryHead, reinterpret_cast<unsigned char*>(text.data()), length);
        const std::string reason = addTrack(text.data(), length, tracks_);
        if (!reason.empty()) scan_.fail(reason);
      }
      at = be64(head + 8);
    }
    const std::string reason = checkTracksFit(tracks_, header_.logicalBytes / kFrameSize);
    if (!reason.empty()) scan_.fail(reason);
  }

  void readMap() {
    const std::uint64_t hunks = header_.hunks();
    const std::uint64_t size = static_cast<std::uint64_t>(size_);
    if (!header_.compressed()) {
      if (hunks > size / 4) scan_.fail(kCutShort);
      std::vector<unsigned char> bytes(hunks * 4);
      readAt(header_.mapOffset, bytes.data(), bytes.size());
      readUncompressedMap(header_, bytes.data(), map_);
      return;
    }
    unsigned char head[kMapHeaderSize];
    readAt(header_.mapOffset, head, sizeof head);
    const MapHeader mapHeader = readMapHeader(head);
    if (mapHeader.length > size) scan_.fail(kCutShort);
    // A run of one type takes at least 3 codes of a bit and stands for at
    // most 274 hunks: a longer map is damage, whatever its CRC.
    if (hunks / 274 > static_cast<std::uint64_t>(mapHeader.length) * 8) scan_.fail("the CHD image's map is damaged");
    std::vector<unsigned char> bytes(mapHeader.length);
    readAt(header_.mapOffset + kMapHeaderSize, bytes.data(), bytes.size());
    const std::string reason = decodeMap(header_, mapHeader, bytes.data(), bytes.size(), map_);
    if (!reason.empty()) scan_.fail(reason);
  }

  // The hunk whose bytes a hunk's are: itself, or the hunk its copies lead to.
  std::uint64_t source(std::uint64_t hunk) {
    while (map_[hunk].type == kCopy) {
      const std::uint64_t copied = map_[hunk].offset;
      if (copied >= hunk) {
        scan_.fail(hunkDamaged(hunk) + " (a copy of hunk " + std::to_string(copied) +
                   ", which does not come before it)");
      }
      hunk = copied;
    }
    return hunk;
  }

  // Decodes hunk (stored, not a copy) into held_; its bytes are counted for
  // the status line the first time they are read.
  void decode(HunkDecoder& decoder, std::uint64_t hunk, bool counted) {
    const MapEntry& entry = map_[hunk];
    if (entry.type == kParent) scan_.fail(hunkDamaged(hunk) + " (it refers to a parent image)");
    if (entry.type != kZeros) {
      if (entry.length > header_.hunkBytes) scan_.fail(hunkDamaged(hunk));
      // Never empty, so that its bytes have an address.
      compressed_.resize(std::max<std::size_t>(entry.length, 1));
      const std::uint64_t size = static_cast<std::uint64_t>(size_);
      if (entry.offset > size || entry.length > size - entry.offset) scan_.fail(kCutShort);
      if (entry.length != 0 && (file_.seek(static_cast<std::int64_t>(entry.offset)) != 0 ||
                                !file_.read(compressed_.data(), entry.length))) {
        scan_.fail(kCutShort);
      }
      if (counted) count(entry.length);
    }
    switch (decoder.decode(entry, compressed_.data(), entry.length, held_.data())) {
      case HunkDecoder::Outcome::decoded:
        break;
      case HunkDecoder::Outcome::damaged:
        scan_.fail(hunkDamaged(hunk));
      case HunkDecoder::Outcome::unreadCodec:
        scan_.fail("hunk " + std::to_string(hunk) + " is compressed with " + decoder.codecName(entry.type) +
                   ", a codec vantor does not read");
    }
  }

  void readHunks() {
    HunkDecoder decoder(header_);
    held_.resize(header_.hunkBytes);
    SequenceScan sequences(scan_);
    SectorStage sectors(sequences, kSectorSize);
    const std::uint64_t perHunk = header_.framesPerHunk();
    std::uint64_t heldHunk = map_.size();  // none yet
    std::size_t track = 0;
    for (std::uint64_t hunk = 0; hunk < map_.size(); ++hunk) {
      const std::uint64_t from = source(hunk);
      if (from != heldHunk) {
        decode(decoder, from, from == hunk);
        heldHunk = from;
      }
      for (std::uint64_t i = 0; i < perHunk; ++i) {
        const std::uint64_t frame = hunk * perHunk + i;
        while (track < tracks_.size() && frame >= tracks_[track].firstFrame + tracks_[track].frames) ++track;
        if (track == tracks_.size()) break;
        if (frame < tracks_[track].firstFrame) continue;  // padding
        const unsigned char* bytes = held_.data() + i * kFrameSize;
        switch (tracks_[track].data) {
          case TrackData::none:
            break;
          case TrackData::sectors:
            sectors.feed(bytes, kSectorSize);
            break;
          case TrackData::cooked:
            sequences.data(bytes, SectorStage::kDataSize);
            break;
          case TrackData::mode2:
            if ((bytes[2] & kForm2) == 0) sequences.data(bytes + kSubheaderSize, SectorStage::kDataSize);
            break;
        }
      }
    }
    sequences.finish();
  }

  Scan& scan_;
  File& file_;
  std::int64_t size_ = 0;
  std::uint64_t counted_ = 0;  // bytes of the file counted for the status line
  Header header_{};
  std::vector<Track> tracks_;
  std::vector<MapEntry> map_;
  std::vector<unsigned char> compressed_;
  std::vector<unsigned char> held_;  // the last hunk decoded
};

}  // namespace

Verdict isChdImage(const unsigned char* start, std::size_t n, bool whole) {
  if (n < sizeof kTag) {
    if (whole || (n != 0 && std::memcmp(start, kTag, n) != 0)) return Verdict::no;
    return Verdict::undecided;
  }
  return std::memcmp(start, kTag, sizeof kTag) == 0 ? Verdict::yes : Verdict::no;
}

void readChdImage(ByteSource&, Scan& scan) {
  if (!scan.readingInput()) {
    scan.fail("a CHD image inside another file; vantor reads a CHD image only as a file of its own");
  }
  ChdReader(scan).read();
}
