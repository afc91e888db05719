#include "codec/flac_decoder.h"

#include <array>

namespace {

// Thrown within a decode where the frames cannot be read, with the reason.
struct Damaged {
  const char* why;
};

[[noreturn]] void damaged(const char* why) { throw Damaged{why}; }

constexpr std::size_t kMaxLpcOrder = 32;

using Crc16Table = std::array<std::uint16_t, 256>;

// The frame's CRC-16: polynomial 0x8005, most significant bit first, initial 0.
constexpr Crc16Table makeCrc16Table() {
  Crc16Table table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i << 8;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000) != 0 ? (r << 1) ^ 0x8005 : r << 1;
    table[i] = static_cast<std::uint16_t>(r);
  }
  return table;
}

constexpr Crc16Table kCrc16 = makeCrc16Table();

std::uint16_t crc16(const unsigned char* bytes, std::size_t n) {
  unsigned crc = 0;
  for (std::size_t i = 0; i < n; ++i) crc = ((crc << 8) & 0xFFFF) ^ kCrc16[(crc >> 8) ^ bytes[i]];
  return static_cast<std::uint16_t>(crc);
}

// The header's CRC-8: polynomial 0x07, initial 0.
unsigned crc8(const unsigned char* bytes, std::size_t n) {
  unsigned crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1) & 0xFF;
  }
  return crc;
}

// Bits of a byte span, most significant first. Reading past the span's end
// throws Damaged.
class BitReader {
 public:
  BitReader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // n bits (0 to 32), unsigned.
  std::uint32_t bits(unsigned n) {
    if (n == 0) return 0;
    if (count_ < n) {
      refill();
      if (count_ < n) damaged("the frames are cut short");
    }
    const auto value = static_cast<std::uint32_t>(cache_ >> (64 - n));
    cache_ <<= n;
    count_ -= n;
    return value;
  }

  // n bits (0 to 32), two's complement.
  std::int64_t signedBits(unsigned n) {
    if (n == 0) return 0;
    const std::int64_t value = bits(n);
    return value >= (std::int64_t{1} << (n - 1)) ? value - (std::int64_t{1} << n) : value;
  }

  // The number of 0 bits before the next 1, which is taken too.
  std::uint32_t unary() {
    std::uint32_t zeros = 0;
    while (cache_ == 0) {
      // What is left of the cache is all zeros.
      zeros += count_;
      count_ = 0;
      refill();
      if (count_ == 0) damaged("the frames are cut short");
      if (zeros > kMaxUnary) damaged("a frame holds a value out of range");
    }
    const auto leading = static_cast<unsigned>(__builtin_clzll(cache_));
    zeros += leading;
    if (zeros > kMaxUnary) damaged("a frame holds a value out of range");
    cache_ <<= leading;
    cache_ <<= 1;
    count_ -= leading + 1;
    return zeros;
  }

  // count Rice-coded values of parameter k (0 to 30), each of which must fit
  // 32 bits. Most are taken whole from the cache.
  void riceValues(unsigned k, std::int32_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (count_ < 32) refill();
      std::uint64_t folded;
      const unsigned leading = cache_ != 0 ? static_cast<unsigned>(__builtin_clzll(cache_)) : 64;
      if (leading + 1 + k <= count_) {
        cache_ <<= leading;
        cache_ <<= 1;
        const std::uint64_t low = k != 0 ? cache_ >> (64 - k) : 0;
        cache_ <<= k;
        count_ -= leading + 1 + k;
        folded = (static_cast<std::uint64_t>(leading) << k) | low;
      } else {
        folded = (static_cast<std::uint64_t>(unary()) << k) | bits(k);
      }
      if ((folded >> 32) != 0) damaged("a frame holds a value out of range");
      const auto half = static_cast<std::int64_t>(folded >> 1);
      out[i] = static_cast<std::int32_t>((folded & 1) != 0 ? -half - 1 : half);
    }
  }

  void alignToByte() { bits(count_ % 8); }
  // How many bytes have been taken, at a byte boundary.
  std::size_t bytesTaken() const { return next_ - count_ / 8; }

 private:
  // No coded value of a valid frame has a quotient near this: a residual
  // fits 32 bits.
  static constexpr std::uint32_t kMaxUnary = std::uint32_t{1} << 31;

  void refill() {
    while (count_ <= 56 && next_ < size_) {
      cache_ |= static_cast<std::uint64_t>(bytes_[next_++]) << (56 - count_);
      count_ += 8;
    }
  }

  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t next_ = 0;     // the next byte to take into the cache
  std::uint64_t cache_ = 0;  // count_ bits from the top, zeros below
  unsigned count_ = 0;
};

enum class Stereo { independent, leftSide, rightSide, midSide };

struct FrameHeader {
  std::size_t blockSize;
  Stereo stereo;
};

// The header from the frame's sync to its CRC-8, checked.
FrameHeader readHeader(BitReader& reader, const unsigned char* frame) {
  if (reader.bits(15) != 0x7FFC) damaged("no frame starts where one should");
  reader.bits(1);  // fixed or variable block size: either is read alike
  const unsigned blockCode = reader.bits(4);
  const unsigned rateCode = reader.bits(4);
  const unsigned channelCode = reader.bits(4);
  const unsigned sizeCode = reader.bits(3);
  if (reader.bits(1) != 0) damaged("a frame header's reserved bit is set");
  // The frame's or first sample's number, coded as UTF-8 codes characters
  // (to 36 bits, in up to 7 bytes); it is not needed.
  const unsigned lead = reader.bits(8);
  unsigned more = 0;
  while (more < 8 && (lead & (0x80u >> more)) != 0) ++more;
  if (more == 1 || more == 8) damaged("a frame's number is badly coded");
  for (unsigned i = 1; i < more; ++i) {
    if (reader.bits(2) != 2) damaged("a frame's number is badly coded");
    reader.bits(6);
  }

  std::size_t blockSize = 0;
  if (blockCode == 0) damaged("a frame has a reserved block size");
  if (blockCode == 1) {
    blockSize = 192;
  } else if (blockCode <= 5) {
    blockSize = std::size_t{576} << (blockCode - 2);
  } else if (blockCode == 6) {
    blockSize = reader.bits(8) + 1;
  } else if (blockCode == 7) {
    blockSize = reader.bits(16) + 1;
  } else {
    blockSize = std::size_t{256} << (blockCode - 8);
  }
  if (rateCode == 12) {
    reader.bits(8);
  } else if (rateCode == 13 || rateCode == 14) {
    reader.bits(16);
  } else if (rateCode == 15) {
    damaged("a frame has an invalid sample rate");
  }
  // An unstated sample size would be the stream header's: 16 bits here.
  if (sizeCode != 4 && sizeCode != 0) damaged("a frame does not hold 16-bit samples");
  Stereo stereo = Stereo::independent;
  switch (channelCode) {
    case 1: break;
    case 8: stereo = Stereo::leftSide; break;
    case 9: stereo = Stereo::rightSide; break;
    case 10: stereo = Stereo::midSide; break;
    default: damaged("a frame does not hold two channels");
  }
  const std::size_t headerSize = reader.bytesTaken();
  if (reader.bits(8) != crc8(frame, headerSize)) damaged("a frame header's CRC does not match");
  return {blockSize, stereo};
}

// The samples of a subframe fit its sample size, in bits.
void checkFits(std::int64_t sample, unsigned sampleBits) {
  const std::int64_t half = std::int64_t{1} << (sampleBits - 1);
  if (sample < -half || sample >= half) damaged("a frame holds a sample out of range");
}

// The residual of a fixed or LPC subframe: blockSize - order values.
void readResidual(BitReader& reader, std::size_t blockSize, std::size_t order, std::int32_t* residual) {
  const unsigned method = reader.bits(2);
  if (method > 1) damaged("a frame has a reserved residual coding");
  const unsigned parameterBits = method == 0 ? 4 : 5;
  const unsigned escape = (1u << parameterBits) - 1;
  const unsigned partitionOrder = reader.bits(4);
  const std::size_t partitions = std::size_t{1} << partitionOrder;
  if (blockSize % partitions != 0 || blockSize / partitions < order) {
    damaged("a frame's residual partitions do not fit its block");
  }
  std::size_t at = 0;
  for (std::size_t partition = 0; partition < partitions; ++partition) {
    const std::size_t count = blockSize / partitions - (partition == 0 ? order : 0);
    const unsigned parameter = reader.bits(parameterBits);
    if (parameter == escape) {
      const unsigned rawBits = reader.bits(5);
      for (std::size_t i = 0; i < count; ++i) residual[at++] = static_cast<std::int32_t>(reader.signedBits(rawBits));
      continue;
    }
    reader.riceValues(parameter, residual + at, count);
    at += count;
  }
}

// Fixed prediction of the given order (0 to 4) from the warm-up samples in
// out[0, order) and the residual.
void predictFixed(std::int32_t* out, std::size_t blockSize, unsigned order, const std::int32_t* residual,
                  unsigned sampleBits) {
  for (std::size_t i = order; i < blockSize; ++i) {
    std::int64_t prediction = 0;
    switch (order) {
      case 0: break;
      case 1: prediction = out[i - 1]; break;
      case 2: prediction = 2 * std::int64_t{out[i - 1]} - out[i - 2]; break;
      case 3: prediction = 3 * (std::int64_t{out[i - 1]} - out[i - 2]) + out[i - 3]; break;
      default:
        prediction = 4 * (std::int64_t{out[i - 1]} + out[i - 3]) - 6 * std::int64_t{out[i - 2]} - out[i - 4];
        break;
    }
    const std::int64_t sample = prediction + residual[i - order];
    checkFits(sample, sampleBits);
    out[i] = static_cast<std::int32_t>(sample);
  }
}

// Sum is the type the prediction's sum is taken in: 32 bits where it cannot
// overflow them, else 64.
template <typename Sum>
void predictLpc(std::int32_t* out, std::size_t blockSize, std::size_t order, const std::int32_t* coefficients,
                unsigned shift, const std::int32_t* residual, unsigned sampleBits) {
  for (std::size_t i = order; i < blockSize; ++i) {
    Sum sum = 0;
    const std::int32_t* past = out + i;
    for (std::size_t j = 0; j < order; ++j)
      sum += static_cast<Sum>(coefficients[j]) * past[-1 - static_cast<std::ptrdiff_t>(j)];
    // An arithmetic shift: the prediction rounds towards minus infinity.
    const std::int64_t sample = std::int64_t{sum >> shift} + residual[i - order];
    checkFits(sample, sampleBits);
    out[i] = static_cast<std::int32_t>(sample);
  }
}

// One subframe of blockSize samples of sampleBits bits into out.
void readSubframe(BitReader& reader, std::size_t blockSize, unsigned sampleBits, std::int32_t* out,
                  std::int32_t* residual) {
  if (reader.bits(1) != 0) damaged("a subframe's padding bit is set");
  const unsigned type = reader.bits(6);
  unsigned wasted = 0;
  if (reader.bits(1) != 0) {
    wasted = reader.unary() + 1;
    if (wasted >= sampleBits) damaged("a subframe wastes all its bits");
  }
  const unsigned bits = sampleBits - wasted;

  if (type == 0) {
    const auto value = static_cast<std::int32_t>(reader.signedBits(bits));
    for (std::size_t i = 0; i < blockSize; ++i) out[i] = value;
  } else if (type == 1) {
    for (std::size_t i = 0; i < blockSize; ++i) out[i] = static_cast<std::int32_t>(reader.signedBits(bits));
  } else if (type >= 8 && type <= 12) {
    const unsigned order = type - 8;
    if (order > blockSize) damaged("a subframe's order exceeds its block");
    for (unsigned i = 0; i < order; ++i) out[i] = static_cast<std::int32_t>(reader.signedBits(bits));
    readResidual(reader, blockSize, order, residual);
    predictFixed(out, blockSize, order, residual, bits);
  } else if (type >= 32) {
    const std::size_t order = type - 31;
    if (order > blockSize) damaged("a subframe's order exceeds its block");
    for (std::size_t i = 0; i < order; ++i) out[i] = static_cast<std::int32_t>(reader.signedBits(bits));
    const unsigned precision = reader.bits(4) + 1;
    if (precision == 16) damaged("a subframe has an invalid coefficient precision");
    const std::int64_t shift = reader.signedBits(5);
    if (shift < 0) damaged("a subframe has a negative prediction shift");
    std::int32_t coefficients[kMaxLpcOrder];
    for (std::size_t i = 0; i < order; ++i) coefficients[i] = static_cast<std::int32_t>(reader.signedBits(precision));
    readResidual(reader, blockSize, order, residual);
    // Each product is at most 2^(bits + precision - 2) in size, so the sum of
    // order of them at most 2^(bits + precision - 2 + orderBits).
    unsigned orderBits = 0;
    while ((std::size_t{1} << orderBits) < order) ++orderBits;
    if (bits + precision + orderBits <= 32) {
      predictLpc<std::int32_t>(out, blockSize, order, coefficients, static_cast<unsigned>(shift), residual, bits);
    } else {
      predictLpc<std::int64_t>(out, blockSize, order, coefficients, static_cast<unsigned>(shift), residual, bits);
    }
  } else {
    damaged("a subframe has a reserved type");
  }
  if (wasted != 0) {
    for (std::size_t i = 0; i < blockSize; ++i) out[i] *= std::int32_t{1} << wasted;
  }
}

void writeSample(unsigned char* at, std::int32_t sample) {
  if (sample < INT16_MIN || sample > INT16_MAX) damaged("a frame holds a sample out of range");
  const auto value = static_cast<std::uint16_t>(sample);
  at[0] = static_cast<unsigned char>(value >> 8);
  at[1] = static_cast<unsigned char>(value);
}

// Left and right from the two channels of a frame, interleaved.
template <typename Undo>
void writePairs(const std::int32_t* first, const std::int32_t* second, std::size_t n, unsigned char* to, Undo undo) {
  for (std::size_t i = 0; i < n; ++i, to += 4) {
    std::int32_t left = first[i];
    std::int32_t right = second[i];
    undo(left, right);
    writeSample(to, left);
    writeSample(to + 2, right);
  }
}

void writeSamples(Stereo stereo, const std::int32_t* first, const std::int32_t* second, std::size_t n,
                  unsigned char* to) {
  switch (stereo) {
    case Stereo::independent: writePairs(first, second, n, to, [](std::int32_t&, std::int32_t&) {}); break;
    case Stereo::leftSide:
      writePairs(first, second, n, to, [](std::int32_t& left, std::int32_t& side) { side = left - side; });
      break;
    case Stereo::rightSide:
      writePairs(first, second, n, to, [](std::int32_t& side, std::int32_t& right) { side += right; });
      break;
    case Stereo::midSide:
      writePairs(first, second, n, to, [](std::int32_t& mid, std::int32_t& side) {
        const std::int32_t both = mid * 2 + (side & 1);
        mid = (both + side) >> 1;
        side = (both - side) >> 1;
      });
      break;
  }
}

}  // namespace

std::size_t FlacDecoder::decode(const unsigned char* in, std::size_t inSize, std::size_t samples, unsigned char* out) {
  failure_ = "";
  std::size_t taken = 0;
  try {
    for (std::size_t done = 0; done < samples;) {
      const unsigned char* frame = in + taken;
      BitReader reader(frame, inSize - taken);
      const FrameHeader header = readHeader(reader, frame);
      if (header.blockSize > samples - done) damaged("the frames hold more samples than the space for them");
      for (auto& channel : channels_) {
        if (channel.size() < header.blockSize) channel.resize(header.blockSize);
      }
      if (residual_.size() < header.blockSize) residual_.resize(header.blockSize);
      // The side channel takes one bit more.
      const bool firstIsSide = header.stereo == Stereo::rightSide;
      const bool secondIsSide = header.stereo == Stereo::leftSide || header.stereo == Stereo::midSide;
      readSubframe(reader, header.blockSize, firstIsSide ? 17 : 16, channels_[0].data(), residual_.data());
      readSubframe(reader, header.blockSize, secondIsSide ? 17 : 16, channels_[1].data(), residual_.data());
      reader.alignToByte();
      const std::size_t frameSize = reader.bytesTaken();
      if (reader.bits(16) != crc16(frame, frameSize)) damaged("a frame's CRC does not match");

      writeSamples(header.stereo, channels_[0].data(), channels_[1].data(), header.blockSize, out + 4 * done);
      done += header.blockSize;
      taken += frameSize + 2;
    }
  } catch (const Damaged& damage) {
    failure_ = damage.why;
    return kFailed;
  }
  return taken;
}
