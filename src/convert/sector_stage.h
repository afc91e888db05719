#pragma once

#include <cstddef>

// Where a SectorStage hands on the data an input holds.
class DataSink {
 public:
  virtual ~DataSink() = default;
  // The next n data bytes, valid for the time of the call.
  virtual void data(const unsigned char* bytes, std::size_t n) = 0;
};

// A raw CD image's sectors, fed whole spans of the image in order: of each
// data sector only its 2048 data bytes are handed on, as one stream. Sectors
// are 2352 bytes, or 2448 with subchannel data after each: 12 sync bytes, a
// 4-byte header whose last byte is the mode, in mode 2 an 8-byte subheader,
// then the data and error-correction bytes. Mode 1 data starts at offset 16,
// mode 2 form 1 at 24. Form 2, mode 0 and sectors without the sync (audio,
// damaged) give nothing, and the last sector gives what data it holds once
// its header (and subheader) is whole.
//
// The data is handed on where it lies in the spans fed, never copied; held
// is only the header of a sector that a span's edge cuts.
class SectorStage {
 public:
  static constexpr std::size_t kSectorSize = 2352;
  static constexpr std::size_t kSubchannelSectorSize = 2448;
  static constexpr std::size_t kDataSize = 2048;
  // Sync and header; in mode 2 with the subheader.
  static constexpr std::size_t kHeaderEnd = 16;
  static constexpr std::size_t kSubheaderEnd = 24;
  static constexpr unsigned char kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

  // sectorSize: kSectorSize or kSubchannelSectorSize.
  SectorStage(DataSink& sink, std::size_t sectorSize) : sink_(sink), sectorSize_(sectorSize) {}

  void feed(const unsigned char* data, std::size_t n) { takeSectors(data, data + n); }

  // Whether a sector's sync stands at bytes.
  static bool syncAt(const unsigned char* bytes);

 private:
  void takeSectors(const unsigned char* data, const unsigned char* end);
  // Where the data of the sector whose first n bytes (16 or 24) are head
  // begins: 16 or 24; 0 when it holds none; kUndecided when mode 2 needs the
  // subheader.
  static constexpr std::size_t kUndecided = static_cast<std::size_t>(-1);
  static std::size_t dataStart(const unsigned char* head, std::size_t n);

  DataSink& sink_;
  const std::size_t sectorSize_;
  std::size_t at_ = 0;                 // offset in the current sector
  unsigned char head_[kSubheaderEnd];  // its first bytes, up to the data
  std::size_t headSize_ = kHeaderEnd;  // of them wanted before the data
  std::size_t dataEnd_ = 0;            // its data ends here; 0 while unknown or none
};
