/*
 * Tells a raw CD image from its first bytes and feeds the data in its sectors to an extractor. One
 * size function serves both steps: the verdict is read off its result, and the reader calls it
 * again on the same bytes to set up the sector stage. Spans then pass through that stage into the
 * sequence scan until the stream is empty.
 */
#include "convert/raw_image.h"

#include <cstring>

#include "convert/input_kinds.h"
#include "convert/scan.h"
#include "convert/sector_stage.h"

namespace {

constexpr std::size_t kModeAt = 15;

}  // namespace

std::size_t rawImageSectorSize(const unsigned char* start, std::size_t n, bool whole) {
  constexpr std::size_t kSync = sizeof SectorStage::kSync;
  if (n < SectorStage::kHeaderEnd) return whole ? 0 : kUndecided;
  if (!SectorStage::syncAt(start) || (start[kModeAt] != 1 && start[kModeAt] != 2)) return 0;
  if (n >= SectorStage::kSectorSize + kSync && SectorStage::syncAt(start + SectorStage::kSectorSize)) {
    return SectorStage::kSectorSize;
  }
  // Ruling out the larger size takes 2448 + 12 = 2460 bytes. A whole image of 2352 bytes stays
  // below that and gets 2352.
  if (n < SectorStage::kSubchannelSectorSize + kSync) return whole ? SectorStage::kSectorSize : kUndecided;
  // Anything else at the second sector (audio, damage, a one-sector image)
  // leaves the usual size.
  return SectorStage::syncAt(start + SectorStage::kSubchannelSectorSize) ? SectorStage::kSubchannelSectorSize
                                                                         : SectorStage::kSectorSize;
}

Verdict isRawImage(const unsigned char* start, std::size_t n, bool whole) {
  const std::size_t size = rawImageSectorSize(start, n, whole);
  return size == kUndecided ? Verdict::undecided : size == 0 ? Verdict::no : Verdict::yes;
}

void readRawImage(ByteSource& stream, Scan& scan) {
  // The bytes that told the kind are all there, or the stream holds no more.
  ByteSpan span = stream.readAhead();
  SequenceScan sequences(scan);
  std::size_t sectorSize = rawImageSectorSize(span.data, span.size, false);
  if (sectorSize == kUndecided) sectorSize = rawImageSectorSize(span.data, span.size, true);
  SectorStage sectors(sequences, sectorSize);
  for (; !span.empty(); span = stream.readAhead()) {
    sectors.feed(span.data, span.size);
    stream.consume(span.size);
  }
  sequences.finish();
}
