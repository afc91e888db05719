#pragma once

#include <cstddef>

// Where a SectorStage hands on the data an input holds.
class DataSink {
 public:
  virtual ~DataSink() = default;
  // The next n data bytes, valid for the time of the call.
  virtual void data(const unsigned char* bytes, std::size_t n) = 0;
};

// The first stage of a scan: fed whole spans of an input in order, it hands
// on the data the input holds. A raw CD image (a .bin or .img dump of a disc)
// holds its data in sectors of 2352 bytes, or 2448 with subchannel data after
// each: 12 sync bytes, a 4-byte header whose last byte is the mode, in mode 2
// an 8-byte subheader, then the data and error-correction bytes. Of such an
// image only the 2048 data bytes of each data sector are handed on, as one
// stream: mode 1 from offset 16, mode 2 form 1 from offset 24. Form 2, mode 0
// and sectors without the sync (audio, damaged) give nothing, and the last
// sector gives what data it holds once its header (and subheader) is whole.
// Every other input is handed on as it is.
//
// The data is handed on where it lies in the spans fed, never copied; held
// are only the input's first bytes, until they tell what it is, and the
// header of a sector that a span's edge cuts.
class SectorStage {
 public:
  static constexpr std::size_t kSectorSize = 2352;
  static constexpr std::size_t kSubchannelSectorSize = 2448;
  static constexpr std::size_t kDataSize = 2048;
  // What sectorSizeOf returns for bytes that cannot tell yet.
  static constexpr std::size_t kUndecided = static_cast<std::size_t>(-1);

  explicit SectorStage(DataSink& sink) : sink_(sink) {}

  void feed(const unsigned char* data, std::size_t n);
  // The input has ended.
  void finish();

  // From the first n bytes of an input (whole: all it holds): the sector size
  // of a raw image, 0 for any other input, or kUndecided.
  static std::size_t sectorSizeOf(const unsigned char* start, std::size_t n, bool whole);

 private:
  enum class Kind { probing, plain, image };

  // Enough of the input's start to tell the sector size: the second
  // sector's sync at either place.
  static constexpr std::size_t kProbeSize = kSubchannelSectorSize + 12;
  // Sync and header; in mode 2 with the subheader.
  static constexpr std::size_t kHeaderEnd = 16;
  static constexpr std::size_t kSubheaderEnd = 24;

  void probe(const unsigned char* data, std::size_t n);
  void decide(std::size_t sectorSize);
  void takeSectors(const unsigned char* data, const unsigned char* end);
  // Where the data of the sector whose first n bytes (16 or 24) are head
  // begins: 16 or 24; 0 when it holds none; kUndecided when mode 2 needs the
  // subheader.
  static std::size_t dataStart(const unsigned char* head, std::size_t n);

  DataSink& sink_;
  Kind kind_ = Kind::probing;
  unsigned char start_[kProbeSize];
  std::size_t startFill_ = 0;

  std::size_t sectorSize_ = 0;
  std::size_t at_ = 0;                 // offset in the current sector
  unsigned char head_[kSubheaderEnd];  // its first bytes, up to the data
  std::size_t headSize_ = kHeaderEnd;  // of them wanted before the data
  std::size_t dataEnd_ = 0;            // its data ends here; 0 while unknown or none
};
