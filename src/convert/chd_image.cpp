#include "convert/chd_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/chd_header.h"
#include "convert/chd_hunk.h"
#include "convert/chd_map.h"
#include "convert/chd_tracks.h"
#include "convert/ordered_jobs.h"
#include "convert/scan.h"
#include "convert/sector_stage.h"
#include "fileio/file.h"
#include "platform/threads.h"

namespace {

using namespace chd;

const char kCutShort[] = "the CHD image is cut short";
// More metadata entries than any CD image has: a chain that loops.
constexpr int kMaxMetadataEntries = 1024;
constexpr std::size_t kMetadataEntryHead = 16;
constexpr std::uint32_t kMaxTrackText = 1024;
constexpr std::size_t kSubheaderSize = 8;
constexpr unsigned char kForm2 = 0x20;  // in the subheader's submode byte
// What the hunks being decoded may take at once, well under what a run may.
constexpr std::size_t kHunkMemory = 32 << 20;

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

  // The hunk whose bytes a hunk's are (itself, or the hunk its copies lead
  // to), or the reason it has none.
  std::string source(std::uint64_t hunk, std::uint64_t& from) const {
    from = hunk;
    while (map_[from].type == kCopy) {
      const std::uint64_t copied = map_[from].offset;
      if (copied >= from) {
        return hunkDamaged(from) + " (a copy of hunk " + std::to_string(copied) + ", which does not come before it)";
      }
      from = copied;
    }
    return std::string();
  }

  // One hunk's frames on their way to the scan: the bytes of the hunk they
  // are decoded by a worker, or those of the last hunk decoded again.
  struct HunkJob {
    std::uint64_t hunk = 0;
    std::uint64_t from = 0;  // the hunk whose bytes they are
    bool decodes = false;    // false: the bytes are held_ already
    MapEntry entry{};
    std::vector<unsigned char> compressed;
    std::vector<unsigned char> bytes;
    std::string failure;  // found while reading it
    HunkDecoder::Outcome outcome = HunkDecoder::Outcome::decoded;
  };

  // On the main thread, which alone reads the file: what job is to decode,
  // its bytes read, and what makes it fail kept for when it is taken in
  // order. Its bytes are counted for the status line the first time they
  // are read.
  void prepare(HunkJob& job, std::uint64_t hunk, std::uint64_t& lastDecoded) {
    job.hunk = hunk;
    job.failure = source(hunk, job.from);
    job.decodes = job.failure.empty() && job.from != lastDecoded;
    if (!job.decodes) return;
    lastDecoded = job.from;
    job.entry = map_[job.from];
    const MapEntry& entry = job.entry;
    job.bytes.resize(header_.hunkBytes);
    if (entry.type == kParent) {
      job.failure = hunkDamaged(job.from) + " (it refers to a parent image)";
    } else if (entry.type != kZeros) {
      const std::uint64_t size = static_cast<std::uint64_t>(size_);
      if (entry.length > header_.hunkBytes) {
        job.failure = hunkDamaged(job.from);
      } else if (entry.offset > size || entry.length > size - entry.offset) {
        job.failure = kCutShort;
      } else {
        // Never empty, so that its bytes have an address.
        job.compressed.resize(std::max<std::size_t>(entry.length, 1));
        if (entry.length != 0 && (file_.seek(static_cast<std::int64_t>(entry.offset)) != 0 ||
                                  !file_.read(job.compressed.data(), entry.length))) {
          job.failure = kCutShort;
        } else if (job.from == hunk) {
          count(entry.length);
        }
      }
    }
    if (!job.failure.empty()) job.decodes = false;
  }

  // On a worker, with its own decoder.
  static void decode(HunkJob& job, HunkDecoder& decoder) {
    if (!job.decodes) return;
    job.outcome = decoder.decode(job.entry, job.compressed.data(), job.entry.length, job.bytes.data());
  }

  // The reason a job taken in order fails, if it does.
  std::string failure(const HunkJob& job, const HunkDecoder& decoder) const {
    if (!job.failure.empty()) return job.failure;
    if (!job.decodes) return std::string();
    switch (job.outcome) {
      case HunkDecoder::Outcome::decoded: break;
      case HunkDecoder::Outcome::damaged: return hunkDamaged(job.from);
      case HunkDecoder::Outcome::unreadCodec:
        return "hunk " + std::to_string(job.from) + " is compressed with " + decoder.codecName(job.entry.type) +
               ", a codec vantor does not read";
    }
    return std::string();
  }

  void readHunks() {
    // A worker's decoders take about two hunks, a job its compressed and decoded bytes.
    const std::size_t hunkBytes = header_.hunkBytes;
    // No more workers than hunks.
    const unsigned cores = static_cast<unsigned>(std::min<std::uint64_t>(platform::usableCores(), map_.size()));
    const JobPlan plan = planJobs(cores, 2 * hunkBytes, 2 * hunkBytes, kHunkMemory);
    std::vector<std::unique_ptr<HunkDecoder>> decoders;
    for (unsigned i = 0; i < std::max(plan.workers, 1u); ++i) {
      decoders.push_back(std::make_unique<HunkDecoder>(header_));
    }
    OrderedJobs<HunkJob> jobs(plan.workers, plan.inFlight,
                              [&decoders](HunkJob& job, unsigned worker) { decode(job, *decoders[worker]); });
    held_.resize(header_.hunkBytes);
    SequenceScan sequences(scan_);
    SectorStage sectors(sequences, kSectorSize);
    const std::uint64_t perHunk = header_.framesPerHunk();
    std::uint64_t lastDecoded = map_.size();  // none yet
    std::uint64_t started = 0;
    std::size_t track = 0;
    while (started < map_.size() || !jobs.empty()) {
      for (; started < map_.size() && !jobs.full(); ++started) {
        prepare(jobs.next(), started, lastDecoded);
        jobs.start();
      }
      HunkJob& job = jobs.oldest();
      const std::string reason = failure(job, *decoders[0]);
      if (!reason.empty()) scan_.fail(reason);
      if (job.decodes) held_.swap(job.bytes);  // the job's slot takes the old bytes' room
      const std::uint64_t hunk = job.hunk;
      jobs.release();
      for (std::uint64_t i = 0; i < perHunk; ++i) {
        const std::uint64_t frame = hunk * perHunk + i;
        while (track < tracks_.size() && frame >= tracks_[track].firstFrame + tracks_[track].frames) ++track;
        if (track == tracks_.size()) break;
        if (frame < tracks_[track].firstFrame) continue;  // padding
        const unsigned char* bytes = held_.data() + i * kFrameSize;
        switch (tracks_[track].data) {
          case TrackData::none: break;
          case TrackData::sectors: sectors.feed(bytes, kSectorSize); break;
          case TrackData::cooked: sequences.data(bytes, SectorStage::kDataSize); break;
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
  std::vector<unsigned char> held_;  // the last hunk decoded
};

}  // namespace

Verdict isChdImage(const unsigned char* start, std::size_t n, bool whole) {
  return startsWithMark(start, n, whole, kTag, sizeof kTag);
}

void readChdImage(ByteSource&, Scan& scan) {
  if (!scan.readingInput()) {
    scan.fail("a CHD image inside another file; vantor reads a CHD image only as a file of its own");
  }
  ChdReader(scan).read();
}
