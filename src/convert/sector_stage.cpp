#include "convert/sector_stage.h"

#include <algorithm>
#include <cstring>

namespace {

const std::size_t kModeAt = 15;
const std::size_t kSubmodeAt = 18;  // of the subheader's first copy
const unsigned char kForm2 = 0x20;

}  // namespace

bool SectorStage::syncAt(const unsigned char* bytes) { return std::memcmp(bytes, kSync, sizeof kSync) == 0; }

void SectorStage::takeSectors(const unsigned char* data, const unsigned char* end) {
  while (data != end) {
    const std::size_t left = static_cast<std::size_t>(end - data);
    if (at_ == 0 && left >= sectorSize_) {
      // A whole sector in the span, looked at where it lies.
      const std::size_t begin = dataStart(data, kSubheaderEnd);
      if (begin != 0) sink_.data(data + begin, kDataSize);
      data += sectorSize_;
    } else if (at_ < headSize_) {
      const std::size_t take = std::min(headSize_ - at_, left);
      std::memcpy(head_ + at_, data, take);
      at_ += take;
      data += take;
      if (at_ == headSize_) {
        const std::size_t begin = dataStart(head_, headSize_);
        if (begin == kUndecided) {
          headSize_ = kSubheaderEnd;  // the subheader tells the form
        } else if (begin != 0) {
          dataEnd_ = begin + kDataSize;
        }
      }
    } else if (at_ < dataEnd_) {
      const std::size_t take = std::min(dataEnd_ - at_, left);
      sink_.data(data, take);
      at_ += take;
      data += take;
    } else {
      // Error correction, subchannel, or a sector that gives nothing.
      const std::size_t take = std::min(sectorSize_ - at_, left);
      at_ += take;
      data += take;
      if (at_ == sectorSize_) {
        at_ = 0;
        headSize_ = kHeaderEnd;
        dataEnd_ = 0;
      }
    }
  }
}

std::size_t SectorStage::dataStart(const unsigned char* head, std::size_t n) {
  if (!syncAt(head)) return 0;
  switch (head[kModeAt]) {
    case 1: return kHeaderEnd;
    case 2:
      if (n < kSubheaderEnd) return kUndecided;
      return (head[kSubmodeAt] & kForm2) == 0 ? kSubheaderEnd : 0;
    default:  // mode 0 holds no data, and no other mode is defined
      return 0;
  }
}
