// The FLAC frame decoder: against frames built here bit by bit from the
// format's description (every header field, subframe kind, residual coding
// and stereo decorrelation, escapes included), against a committed fixture of
// frames encoded by libFLAC (so that builds without the library test it too),
// and, where the library is there, against audio it encodes at every
// compression level and several block sizes. Damaged and cut-short frames
// fail, and nothing outside the buffers given is read or written (the
// sanitize build checks that).
#include "codec/flac_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#ifdef VANTOR_TEST_LIBFLAC
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#endif

#include "flac_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Interleaved left and right samples.
using Samples = std::vector<std::int16_t>;

// What the decoder should write for samples: 16-bit big-endian values.
Bytes bigEndian(const Samples& samples) {
  // The cast to uint16_t comes first so that negative samples split by their two's complement
  // pattern: -2 is 0xFFFE and gives the bytes FF FE.
  Bytes bytes;
  for (std::int16_t sample : samples) {
    const auto value = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
  }
  return bytes;
}

// taken is the number of input bytes used, or FlacDecoder::kFailed; out is filled with whatever
// was written even then, so check taken first. failure is the decoder's own text, shown when a
// check does not hold.
struct Decoded {
  std::size_t taken;
  Bytes out;
  std::string failure;
};

// Decodes from a copy of exactly the bytes given into exactly the space for
// pairs samples, so that the sanitizers see any access past either.
Decoded decode(FlacDecoder& decoder, const Bytes& frames, std::size_t pairs) {
  std::vector<unsigned char> in(frames);
  // A pair is two 16-bit samples, so 4 bytes. Input and output sit in vectors of their own, with
  // no slack at the end.
  std::vector<unsigned char> out(pairs * 4);
  const std::size_t taken = decoder.decode(in.data(), in.size(), pairs, out.data());
  return {taken, out, decoder.failure()};
}

// Test signals of whole numbers only, so that every build makes the same.
enum class Signal { silence, noise, tones, identical, leftSilent, lowBitsZero, quiet, steps, smooth };

// The order matters: fixtureSamples picks the signal of frame i by its place here and uses i as
// the seed. Moving or inserting an entry changes the samples that the committed fixture is
// compared with.
const Signal kSignals[] = {Signal::silence,     Signal::noise, Signal::tones, Signal::identical, Signal::leftSilent,
                           Signal::lowBitsZero, Signal::quiet, Signal::steps, Signal::smooth};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// A triangle wave of the given period and amplitude.
int triangle(std::size_t i, std::size_t period, int amplitude) {
  // The wave starts at its lowest point. With period 100 and amplitude 20000, phase 0 gives (0 -
  // 100) * 200 = -20000 and phase 50 gives (200 - 100) * 200 = 20000. An odd period overshoots a
  // little: period 37 and amplitude 9000 peak at (4 * 19 - 37) * 9000 / 37 = 9486, so leave room
  // for that when adding waves up to 16 bits.
  const auto phase = static_cast<int>(i % period);
  const int half = static_cast<int>(period / 2);
  const int rising = phase < half ? phase : static_cast<int>(period) - phase;
  return (4 * rising - static_cast<int>(period)) * amplitude / static_cast<int>(period);
}

Samples make(Signal signal, std::size_t pairs, std::uint32_t seed) {
  // Unsigned arithmetic wraps modulo 2^32 by rule, so a seed gives the same sequence in each
  // build. The fixture depends on that: other constants here would make other samples than those
  // it encodes.
  std::uint32_t state = seed * 2654435761u + 1;
  auto random = [&state] {
    state = state * 1664525u + 1013904223u;
    // The upper half of the state is used because the low bits of a generator with a power-of-two
    // modulus repeat after short periods.
    return static_cast<int>(state >> 16) - 32768;  // -32768 to 32767
  };
  // Two near-sines of whole numbers (x -= y k, y += x k), slow enough that
  // fixed order 4 predicts them best.
  std::int64_t x1 = 30000, y1 = 0, x2 = 0, y2 = 20000;
  Samples samples;
  for (std::size_t i = 0; i < pairs; ++i) {
    int left = 0;
    int right = 0;
    switch (signal) {
      case Signal::silence: break;
      case Signal::noise:
        // left and right are drawn in separate statements, so the order of the two draws is fixed.
        left = random();
        right = random();
        break;
      case Signal::tones:
        left = triangle(i, 100, 20000) + triangle(i, 37, 9000);
        right = triangle(i + 13, 80, 25000) - triangle(i, 23, 6000);
        break;
      // One draw serves both channels, so the side signal is zero throughout. The sum stays within
      // 30000 + 512 and so fits 16 bits.
      case Signal::identical: left = right = triangle(i, 60, 30000) + random() / 64; break;
      case Signal::leftSilent: right = triangle(i, 90, 32000); break;
      case Signal::lowBitsZero:
        // Left becomes a multiple of 32 and right, below, one of 8. Their sum and difference are
        // multiples of 8, so mid has 2 zero low bits and side has 3; the wasted-bits frame in
        // builtFrames counts on just that.
        left = random() / 32 * 32;
        right = (triangle(i, 50, 30000) + random() / 256) / 8 * 8;
        break;
      case Signal::quiet:
        // left lies within -16 to 15, and right follows it at half height with a little noise of
        // its own.
        left = random() / 2048;
        right = left / 2 + random() / 4096;
        break;
      case Signal::steps:
        // Left jumps between the two ends of the 16-bit range. At the start left is 32767 and
        // right -10000, so the side is 42767, which needs the 17th bit of a side channel.
        left = (i / 300 % 2 == 0) ? 32767 : -32768;
        right = static_cast<int>(i / 500 % 3) * 10000 - 10000;
        break;
      case Signal::smooth:
        // Each y step uses the x just changed. Stepping both from the old values would let the
        // amplitude grow by about half a percent a sample at k = 0.1, until the wave left 16 bits.
        x1 -= y1 * 6554 / 65536;
        y1 += x1 * 6554 / 65536;
        x2 -= y2 * 4000 / 65536;
        y2 += x2 * 4000 / 65536;
        left = static_cast<int>(x1);
        right = static_cast<int>(y2);
        break;
    }
    samples.push_back(static_cast<std::int16_t>(left));
    samples.push_back(static_cast<std::int16_t>(right));
  }
  return samples;
}

// ---------------------------------------------------------------------------
// Frames built here, field by field.

class BitWriter {
 public:
  // Highest bit first, as FLAC stores its fields. With n = 0 nothing is written, which Rice
  // parameter 0, escapes of 0 bits and the 7-byte number rely on.
  void put(std::uint64_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) bit((value >> i) & 1);
  }
  // The low n bits of the two's complement form are kept: -3 in 5 bits is 11101. The value must
  // fit n signed bits, since higher bits are dropped without a word.
  void putSigned(std::int64_t value, unsigned n) { put(static_cast<std::uint64_t>(value), n); }
  // A count is that many zeros closed by a one: 3 is 0001, and 0 is a single 1.
  void unary(std::uint64_t zeros) {
    for (std::uint64_t i = 0; i < zeros; ++i) bit(0);
    bit(1);
  }
  // Pads with zeros to the next whole byte; does nothing where the last byte is already full.
  void align() {
    while (used_ != 0) bit(0);
  }
  Bytes& bytes() { return bytes_; }

 private:
  void bit(std::uint64_t b) {
    // A byte is added when its first bit comes, so bytes_ may end in a part-filled byte. used_
    // counts the bits taken in that last byte, and 0 means that the next bit opens a new one.
    if (used_ == 0) bytes_.push_back(0);
    if (b != 0) bytes_.back() |= static_cast<unsigned char>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  unsigned used_ = 0;
};

// One bit at a time from a start value of 0, with no table. The byte 01 is shifted up to 80 in
// seven steps, and the eighth shifts the top bit out and leaves 07.
unsigned plainCrc8(const Bytes& bytes) {
  unsigned crc = 0;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1) & 0xFF;
  }
  return crc;
}

// Works as plainCrc8 does, but each byte enters at the upper half of the 16 bits. The byte 01
// becomes 8000 after seven steps and 8005 after the eighth.
unsigned plainCrc16(const Bytes& bytes) {
  unsigned crc = 0;
  for (unsigned char b : bytes) {
    crc ^= static_cast<unsigned>(b) << 8;
    for (int i = 0; i < 8; ++i) crc = ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1) & 0xFFFF;
  }
  return crc;
}

enum class Kind { constant, verbatim, fixed, lpc };

// What writeSubframe is to write for one channel. The fields must agree with each other:
// coefficients holds order entries and parameters holds 2^partitionOrder, and both are indexed
// without a check.
struct SubframePlan {
  Kind kind;
  unsigned order = 0;
  std::vector<int> coefficients = {};  // LPC, order of them
  // The width of a coefficient in bits, sign included: 15 bits hold -16384 to 16383. The field in
  // the frame holds this less 1.
  unsigned precision = 0;
  unsigned shift = 0;
  // How many low bits are zero in every sample of the channel; they are divided out before
  // anything is written.
  unsigned wasted = 0;
  unsigned method = 0;  // 0: 4-bit Rice parameters, 1: 5-bit
  unsigned partitionOrder = 0;
  std::vector<unsigned> parameters = {};  // one a partition; the escape value escapes
  unsigned rawBits = 0;                   // of escaped partitions
};

// The prediction of sample i of s, as the format defines it.
std::int64_t predicted(const SubframePlan& plan, const std::vector<std::int64_t>& s, std::size_t i) {
  // Needs i >= plan.order, since it reads that many samples before i; writeSubframe starts its
  // residuals there. The fixed orders extend a polynomial: order 2 goes on along a line, so after
  // 10 and 20 it predicts 2 * 20 - 10 = 30.
  if (plan.kind == Kind::fixed) {
    static const int kFixed[5][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, -1, 0, 0}, {3, -3, 1, 0}, {4, -6, 4, -1}};
    std::int64_t sum = 0;
    for (unsigned j = 0; j < plan.order; ++j) sum += kFixed[plan.order][j] * s[i - 1 - j];
    return sum;
  }
  std::int64_t sum = 0;
  for (unsigned j = 0; j < plan.order; ++j) sum += plan.coefficients[j] * s[i - 1 - j];
  // Floor division by 2^shift.
  const std::int64_t divisor = std::int64_t{1} << plan.shift;
  // C++ division rounds toward zero, while the format rounds down. For a sum of -5 and a shift of
  // 2 this gives -((5 + 3) / 4) = -2, where plain division would give -1 and so a wrong residual.
  return sum >= 0 ? sum / divisor : -((-sum + divisor - 1) / divisor);
}

// Appends one subframe at whatever bit the writer has reached; subframes are not aligned to bytes.
// It returns void because ASSERT_EQ can only leave a function that does.
void writeSubframe(BitWriter& w, const SubframePlan& plan, const std::vector<std::int64_t>& channel, unsigned bits) {
  std::vector<std::int64_t> s;
  for (std::int64_t v : channel) {
    ASSERT_EQ(v % (std::int64_t{1} << plan.wasted), 0) << "the wasted bits must be zero";
    s.push_back(v / (std::int64_t{1} << plan.wasted));
  }
  // The samples are narrower by the bits divided out, so the fields below shrink too. A 16-bit
  // channel with 15 wasted bits is written with a single bit a sample.
  bits -= plan.wasted;
  w.put(0, 1);
  switch (plan.kind) {
    case Kind::constant: w.put(0, 6); break;
    case Kind::verbatim: w.put(1, 6); break;
    // The order is part of the type code: fixed orders 0 to 4 are 8 to 12, and LPC orders 1 to 32
    // are 32 to 63.
    case Kind::fixed: w.put(8 + plan.order, 6); break;
    case Kind::lpc: w.put(32 + plan.order - 1, 6); break;
  }
  if (plan.wasted != 0) {
    // A set flag and then the count less 1 in unary: 3 wasted bits are 1 followed by 001.
    w.put(1, 1);
    w.unary(plan.wasted - 1);
  } else {
    w.put(0, 1);
  }
  if (plan.kind == Kind::constant) {
    // Only the first sample is stored, so the channel given must hold that one value throughout.
    w.putSigned(s[0], bits);
    return;
  }
  if (plan.kind == Kind::verbatim) {
    for (std::int64_t v : s) w.putSigned(v, bits);
    return;
  }
  // The first order samples have too little before them to be predicted, so they are stored whole.
  for (unsigned i = 0; i < plan.order; ++i) w.putSigned(s[i], bits);
  if (plan.kind == Kind::lpc) {
    w.put(plan.precision - 1, 4);
    w.put(plan.shift, 5);
    // The first coefficient belongs to the nearest earlier sample, the order in which predicted
    // applies them.
    for (int c : plan.coefficients) w.putSigned(c, plan.precision);
  }
  w.put(plan.method, 2);
  w.put(plan.partitionOrder, 4);
  // The escape is the parameter field with all its bits set, so the largest real parameter is 14
  // or 30.
  const unsigned escape = plan.method == 0 ? 15 : 31;
  const std::size_t partitions = std::size_t{1} << plan.partitionOrder;
  // The samples stored whole count as part of the first partition. With 192 samples, order 2 and 4
  // partitions, per is 48 and the first partition holds only 46 residuals.
  const std::size_t per = s.size() / partitions;
  std::size_t i = plan.order;
  for (std::size_t p = 0; p < partitions; ++p) {
    const unsigned parameter = plan.parameters[p];
    w.put(parameter, plan.method == 0 ? 4 : 5);
    if (parameter == escape) w.put(plan.rawBits, 5);
    // i is not reset between partitions; each one goes on where the last ended.
    for (; i < (p + 1) * per; ++i) {
      // Predicts from the true samples. The coding is lossless, so a decoder has the same values
      // at this point and adding the residual restores s[i].
      const std::int64_t residual = s[i] - predicted(plan, s, i);
      if (parameter == escape) {
        // With rawBits 0 this writes nothing, which is right only if the residuals of the
        // partition are all 0.
        w.putSigned(residual, plan.rawBits);
      } else {
        // Folds the sign into the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3. For a residual of
        // -700 and parameter 8, folded is 1399 = 5 * 256 + 119: five zeros and a one, then 119 in
        // 8 bits.
        const std::uint64_t folded = residual >= 0 ? 2 * residual : -2 * residual - 1;
        w.unary(folded >> parameter);
        w.put(folded & ((std::uint64_t{1} << parameter) - 1), parameter);
      }
    }
  }
}

// The values are the channel codes of the frame header and are written as they stand. The side
// channel is second in leftSide and midSide, but first in rightSide.
enum class Stereo { independent = 1, leftSide = 8, rightSide = 9, midSide = 10 };

// The header fields and the two subframes of a stereo frame. The codes are not checked by frameOf,
// so that the refusal test can also build frames with reserved ones.
struct FrameSpec {
  Stereo stereo;
  unsigned blockCode;  // 6 or 7: the size follows; else the size must be the code's
  unsigned rateCode;
  unsigned rateValue;  // for rate codes 12-14
  bool variable;
  // Counts frames at a fixed block size and samples when variable is set. A frame number has up to
  // 31 bits and a sample number up to 36.
  std::uint64_t number;
  SubframePlan first;
  SubframePlan second;
};

// The UTF-8-like coding of a frame or sample number.
void putNumber(BitWriter& w, std::uint64_t number) {
  // The number must be below 2^36. As an example, 300 needs 9 bits: one continuation byte leaves 5
  // + 6 = 11, so the lead byte is 110 and 00100 (C4), followed by 10 and 101100 (AC).
  if (number < 0x80) {
    w.put(number, 8);
    return;
  }
  unsigned more = 1;
  while (number >= (std::uint64_t{1} << (6 * more + 6 - more))) ++more;
  // more continuation bytes of 6 bits; the lead byte keeps 6 - more bits.
  w.put(((1u << (more + 1)) - 1) << 1, more + 2);
  // With 6 continuation bytes the lead byte is FE and has no room for bits of the number, so this
  // writes none.
  w.put(number >> (6 * more), 6 - more);
  for (unsigned i = more; i-- > 0;) {
    w.put(2, 2);
    w.put((number >> (6 * i)) & 0x3F, 6);
  }
}

Bytes frameOf(const FrameSpec& plan, const Samples& samples) {
  const std::size_t n = samples.size() / 2;
  std::vector<std::int64_t> left;
  std::vector<std::int64_t> right;
  for (std::size_t i = 0; i < n; ++i) {
    left.push_back(samples[2 * i]);
    right.push_back(samples[2 * i + 1]);
  }
  // The independent case. The loop below replaces one or both of these according to the stereo
  // mode.
  std::vector<std::int64_t> first = left;
  std::vector<std::int64_t> second = right;
  unsigned firstBits = 16;
  unsigned secondBits = 16;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t side = left[i] - right[i];
    switch (plan.stereo) {
      case Stereo::independent: break;
      case Stereo::leftSide: second[i] = side; break;
      case Stereo::rightSide: first[i] = side; break;
      case Stereo::midSide:
        // Halving drops the lowest bit of the sum, but the side has the same lowest bit, so
        // nothing is lost. Left 5 and right 2 give mid 3 and side 3; the sum is then 2 * 3 + 1 =
        // 7, and (7 + 3) / 2 and (7 - 3) / 2 are 5 and 2 again.
        first[i] = (left[i] + right[i]) >> 1;
        second[i] = side;
        break;
    }
  }
  // A difference of two 16-bit samples can reach 32767 + 32768 = 65535 either way, so the side
  // takes one bit more. The mid still fits 16.
  if (plan.stereo == Stereo::rightSide) firstBits = 17;
  if (plan.stereo == Stereo::leftSide || plan.stereo == Stereo::midSide) secondBits = 17;

  BitWriter w;
  w.put(0x3FFE, 14);
  w.put(0, 1);
  w.put(plan.variable ? 1 : 0, 1);
  w.put(plan.blockCode, 4);
  w.put(plan.rateCode, 4);
  w.put(static_cast<unsigned>(plan.stereo), 4);
  // The code for 16-bit samples, which every frame here holds.
  w.put(4, 3);
  w.put(0, 1);
  putNumber(w, plan.number);
  // Sizes are stored less 1, so 20 samples are written as 19. With any other block code the sample
  // count is not written, and samples must match what the code says.
  if (plan.blockCode == 6) w.put(n - 1, 8);
  if (plan.blockCode == 7) w.put(n - 1, 16);
  // Rate code 12 counts in kHz, 13 in Hz and 14 in tens of Hz: 44, 44100 and 4410 are all the same
  // rate.
  if (plan.rateCode == 12) w.put(plan.rateValue, 8);
  if (plan.rateCode == 13 || plan.rateCode == 14) w.put(plan.rateValue, 16);
  // The fields so far add up to whole bytes, so no part-filled byte enters the sum. bytes() is
  // read before put appends to it.
  w.put(plainCrc8(w.bytes()), 8);
  writeSubframe(w, plan.first, first, firstBits);
  writeSubframe(w, plan.second, second, secondBits);
  // The CRC-16 covers the frame from its first byte, with the CRC-8 and the zero padding, so the
  // padding must be in place before it is taken.
  w.align();
  w.put(plainCrc16(w.bytes()), 16);
  return w.bytes();
}

SubframePlan fixed(unsigned order, unsigned partitionOrder, std::vector<unsigned> parameters, unsigned method = 0,
                   unsigned rawBits = 0) {
  // Filled in by position: the order of the fields in SubframePlan matters here, and swapping two
  // of the unsigned ones would still compile.
  return {Kind::fixed, order, {}, 0, 0, 0, method, partitionOrder, std::move(parameters), rawBits};
}

// The hand-built frames and their samples: every subframe kind, fixed orders
// 0 to 4, LPC with negative coefficients and shifts, both Rice codings,
// escaped partitions (also of 0 bits), wasted bits, each decorrelation, each
// block size and sample rate field, frame numbers of 1 to 7 bytes.
struct BuiltFrame {
  const char* what;
  FrameSpec plan;
  Samples samples;
};

std::vector<BuiltFrame> builtFrames() {
  std::vector<BuiltFrame> frames;
  const Samples tones192 = make(Signal::tones, 192, 1);
  // Block code 6 has an 8-bit size field, so it suits the 20 samples here; the second channel has
  // two partitions of 10.
  frames.push_back({"fixed 0 and 1, 8-bit sizes, rate in kHz",
                    {Stereo::independent, 6, 12, 44, false, 0, fixed(0, 0, {14}), fixed(1, 1, {12, 11})},
                    make(Signal::tones, 20, 2)});
  frames.push_back({"fixed 2 and 3, escapes, 2-byte number",
                    {Stereo::independent, 1, 13, 44100, false, 300, fixed(2, 2, {15, 9, 15, 10}, 0, 14),
                     fixed(3, 3, {8, 15, 8, 8, 9, 8, 15, 8}, 0, 15)},
                    tones192});
  {
    // A ramp on the left leaves fixed order 4 no residual: an escape of 0 bits holds it.
    Samples rampAndTones = make(Signal::tones, 300, 3);
    for (std::size_t i = 0; i < 300; ++i) rampAndTones[2 * i] = static_cast<std::int16_t>(i * 50 - 7000);
    // Parameter 17 does not fit the 4-bit coding, where 15 is already the escape, so these
    // subframes use method 1. There the escape is 31, given here to the second partition of the
    // left channel.
    frames.push_back({"fixed 4 on left/side, 5-bit parameters, escape of 0 bits, 3-byte number",
                      {Stereo::leftSide, 7, 14, 4410, false, 5000, fixed(4, 1, {10, 31}, 1, 0), fixed(4, 0, {17}, 1)},
                      rampAndTones});
  }
  {
    Samples ramp;
    for (int i = 0; i < 576; ++i) {
      ramp.push_back(static_cast<std::int16_t>(i * 50 - 14000));
      ramp.push_back(static_cast<std::int16_t>(-i * 40 + 9000));
    }
    SubframePlan lpcFirst{Kind::lpc, 3, {1500, -700, 180}, 12, 10, 0, 0, 2, {13, 13, 13, 13}};
    SubframePlan lpcSecond{Kind::lpc, 32, std::vector<int>(32, -3), 15, 15, 0, 1, 0, {16}};
    // At shift 15 this is a weight of just under one half on the nearest sample. The -16384 below
    // is the lowest value that 15 signed bits hold, and it sits on the farthest of the 32 samples.
    lpcSecond.coefficients[0] = 16000;
    lpcSecond.coefficients[31] = -16384;
    // Block code 2 means 576 samples, the length of ramp. The number is near the top of the 36
    // bits, which takes the longest coding.
    frames.push_back({"LPC orders 3 and 32 on right/side, variable blocking, 7-byte number",
                      {Stereo::rightSide, 2, 9, 0, true, (std::uint64_t{1} << 36) - 5, lpcFirst, lpcSecond},
                      ramp});
  }
  {
    // Four products of -16384 and -32768 make 2^31: one more than 32 bits hold.
    Samples lowest = make(Signal::tones, 192, 8);
    for (std::size_t i = 0; i < 192; ++i) lowest[2 * i] = -32768;
    // The sum 2^31 shifted by 15 predicts 65536, so the residual is -32768 - 65536 = -98304.
    // Folded that is 196607, below 2^18, so parameter 18 holds it with no leading zeros. A sum
    // that wrapped in 32 bits would give another sample.
    SubframePlan lpc{Kind::lpc, 4, {-16384, -16384, -16384, -16384}, 15, 15, 0, 1, 0, {18}};
    frames.push_back({"LPC whose sum needs more than 32 bits",
                      {Stereo::independent, 1, 9, 0, false, 1, lpc, fixed(2, 0, {12})},
                      lowest});
  }
  {
    const Samples wastedSamples = make(Signal::lowBitsZero, 256, 4);
    SubframePlan first{Kind::verbatim};
    first.wasted = 2;  // the mid of multiples of 32 and of 8
    SubframePlan second = fixed(2, 0, {12});
    second.wasted = 3;
    frames.push_back({"verbatim and fixed with wasted bits on mid/side, 3-byte number",
                      {Stereo::midSide, 8, 10, 0, false, 40000, first, second},
                      wastedSamples});
  }
  {
    Samples constant;
    for (int i = 0; i < 192; ++i) {
      constant.push_back(-32768);
      constant.push_back(32767);
    }
    SubframePlan first{Kind::constant};
    // -32768 / 2^15 is -1, which is the single bit 1. The other channel, 32767, has no zero low
    // bits and takes all 16.
    first.wasted = 15;
    frames.push_back({"constant channels, all but one bit wasted, 4-byte number",
                      {Stereo::independent, 1, 0, 0, false, 1u << 20, first, SubframePlan{Kind::constant}},
                      constant});
  }
  frames.push_back({"mid/side verbatim, 5-byte number",
                    {Stereo::midSide, 1, 11, 0, true, std::uint64_t{1} << 24, SubframePlan{Kind::verbatim},
                     SubframePlan{Kind::verbatim}},
                    make(Signal::noise, 192, 5)});
  frames.push_back(
      {"fixed 1 on left/side, a 6-byte number",
       {Stereo::leftSide, 1, 3, 0, false, (std::uint64_t{1} << 31) - 1, fixed(1, 0, {14}), fixed(1, 0, {14})},
       make(Signal::quiet, 192, 6)});
  return frames;
}

TEST(FlacDecoderTest, DecodesFramesBuiltFromTheFormat) {
  // One decoder takes all the frames, so anything it carried over from one would show in the next,
  // whose block size, rate and stereo mode may differ.
  FlacDecoder decoder;
  Bytes all;
  Samples allSamples;
  for (const BuiltFrame& frame : builtFrames()) {
    const Bytes bytes = frameOf(frame.plan, frame.samples);
    const Decoded decoded = decode(decoder, bytes, frame.samples.size() / 2);
    EXPECT_EQ(decoded.taken, bytes.size()) << frame.what << ": " << decoded.failure;
    EXPECT_EQ(decoded.out, bigEndian(frame.samples)) << frame.what;
    all.insert(all.end(), bytes.begin(), bytes.end());
    allSamples.insert(allSamples.end(), frame.samples.begin(), frame.samples.end());
  }
  // All in one call, with what follows the frames left alone.
  const std::size_t framesSize = all.size();
  // FF F8 looks like the start of another frame. The decoder must stop once the samples asked for
  // are there, and count none of these 4 bytes as taken.
  all.insert(all.end(), {0x78, 0x9C, 0xFF, 0xF8});
  const Decoded decoded = decode(decoder, all, allSamples.size() / 2);
  EXPECT_EQ(decoded.taken, framesSize) << decoded.failure;
  EXPECT_EQ(decoded.out, bigEndian(allSamples));
}

// Frames that break a rule of the format, each with its CRCs made right, so
// that only the rule stops them.
TEST(FlacDecoderTest, RefusesFramesOutsideTheFormat) {
  const Samples samples = make(Signal::tones, 192, 7);
  // The frame that each case changes in one place. It is decoded unchanged at the end of the test,
  // which shows that the failures come from the changes.
  const FrameSpec good{Stereo::independent, 1, 9, 0, false, 0, fixed(2, 0, {12}), fixed(2, 0, {12})};
  struct Case {
    const char* what;
    FrameSpec plan;
    Samples samples;
  };
  std::vector<Case> cases;
  auto with = [&](const char* what, auto change) {
    FrameSpec plan = good;
    change(plan);
    cases.push_back({what, plan, samples});
  };
  with("reserved block size", [](FrameSpec& s) { s.blockCode = 0; });
  with("invalid sample rate", [](FrameSpec& s) { s.rateCode = 15; });
  // No case of the switch in frameOf matches this code or the reserved one below, so both channels
  // are still written plainly and only the header is wrong.
  with("one channel", [](FrameSpec& s) { s.stereo = static_cast<Stereo>(0); });
  with("reserved channel assignment", [](FrameSpec& s) { s.stereo = static_cast<Stereo>(11); });
  with("partitions that do not divide the block", [](FrameSpec& s) {
    // 2^7 = 128 partitions do not go into 192 samples. Each still needs its parameter, or
    // writeSubframe would read past the list.
    s.first.partitionOrder = 7;
    s.first.parameters.assign(128, 12);
  });
  with("a first partition shorter than the order", [](FrameSpec& s) {
    // Four samples stored whole cannot fit in a first partition of 192 / 64 = 3.
    s.first.order = 4;
    s.first.partitionOrder = 6;  // 3 samples a partition
    s.first.parameters.assign(64, 12);
  });
  for (const Case& c : cases) {
    FlacDecoder decoder;
    Bytes bytes = frameOf(c.plan, c.samples);
    EXPECT_EQ(decode(decoder, bytes, 192).taken, FlacDecoder::kFailed) << c.what;
  }

  // Fields the builder writes right, broken by hand with the CRCs made again.
  const Bytes frame = frameOf(good, samples);
  // The CRC-8 must be renewed first, since it lies within the bytes that the CRC-16 covers.
  // headerSize is the number of bytes before the CRC-8; bytes is a copy, so the caller's frame
  // stays whole.
  auto rebuilt = [](Bytes bytes, std::size_t headerSize) {
    Bytes header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerSize));
    bytes[headerSize] = static_cast<unsigned char>(plainCrc8(header));
    Bytes body(bytes.begin(), bytes.end() - 2);
    const unsigned crc = plainCrc16(body);
    bytes[bytes.size() - 2] = static_cast<unsigned char>(crc >> 8);
    bytes[bytes.size() - 1] = static_cast<unsigned char>(crc);
    return bytes;
  };
  struct Broken {
    const char* what;
    std::size_t at;
    unsigned char mask;  // the bits set
    unsigned char value;
  };
  // Header bytes 0-4: sync (14 bits), reserved, blocking; sizes; channels,
  // sample size, reserved; the number (one byte); then the CRC-8.
  const Broken broken[] = {
      {"no sync", 0, 0xFF, 0xFE},
      {"reserved bit after the sync", 1, 0x02, 0x02},
      {"8-bit samples", 3, 0x0E, 0x02},
      {"reserved sample size", 3, 0x0E, 0x06},
      {"reserved bit after the sample size", 3, 0x01, 0x01},
      {"number of 2 bytes without its second", 4, 0xE0, 0xC0},
      {"number with a lead byte of FF", 4, 0xFF, 0xFF},
      {"subframe padding bit", 6, 0x80, 0x80},
      {"reserved subframe type", 6, 0x7E, 0x04},
      {"fixed order 5", 6, 0x7E, 0x1A},
  };
  for (const Broken& b : broken) {
    Bytes bytes = frame;
    // Only the bits in mask are replaced. Byte 6 is the first of the first subframe: a padding
    // bit, 6 bits of type and the wasted flag, so type 8 + 5 = 13 for a fixed order 5 appears as
    // 13 << 1 = 0x1A.
    bytes[b.at] = static_cast<unsigned char>((bytes[b.at] & ~b.mask) | b.value);
    FlacDecoder decoder;
    EXPECT_EQ(decode(decoder, rebuilt(bytes, 5), 192).taken, FlacDecoder::kFailed) << b.what;
  }
  FlacDecoder decoder;
  EXPECT_EQ(decode(decoder, rebuilt(frame, 5), 192).taken, frame.size()) << "the frame itself";
  // The samples asked for must be met exactly by whole frames: one too few has no room for the
  // block, and for one too many the input runs out.
  EXPECT_EQ(decode(decoder, frame, 191).taken, FlacDecoder::kFailed) << "more samples than the space";
  EXPECT_EQ(decode(decoder, frame, 193).taken, FlacDecoder::kFailed) << "fewer samples than asked";
}

// ---------------------------------------------------------------------------
// Damage: every cut and many flipped bytes fail, within the buffers.

void expectDamageFails(const Bytes& frames, std::size_t pairs, std::size_t step) {
  FlacDecoder decoder;
  // Starts from no bytes at all and tries each length up to 64, where the headers lie, then every
  // step-th. A cut that falls between two frames must fail as well, because pairs asks for all the
  // samples.
  for (std::size_t size = 0; size < frames.size(); size += size < 64 ? 1 : step) {
    const Decoded decoded =
        decode(decoder, Bytes(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(size)), pairs);
    ASSERT_EQ(decoded.taken, FlacDecoder::kFailed) << "cut to " << size << " bytes";
  }
  for (std::size_t at = 0; at < frames.size(); at += step) {
    // A change within one byte spans at most 8 bits, and a 16-bit CRC over the same bytes detects
    // any such change. So damage that still parses as a frame of the same length must fail at its
    // end.
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      Bytes bytes = frames;
      bytes[at] ^= flip;
      ASSERT_EQ(decode(decoder, bytes, pairs).taken, FlacDecoder::kFailed) << "byte " << at << " ^ " << int{flip};
    }
  }
  // The decoder is whole after its failures.
  EXPECT_EQ(decode(decoder, frames, pairs).taken, frames.size());
}

Bytes fixtureFrames() { return Bytes(kFlacFixture, kFlacFixture + sizeof kFlacFixture); }

// The fixture's samples: one frame of each signal in turn.
Samples fixtureSamples(std::size_t frames = kFlacFixtureFrames) {
  Samples samples;
  for (std::size_t i = 0; i < frames; ++i) {
    // Each frame starts its signal afresh, with the frame's index as the seed. The block size must
    // be the one the fixture was encoded with, so that signals change at frame borders.
    const Samples part = make(kSignals[i % kSignalCount], kFlacFixtureBlockSize, static_cast<std::uint32_t>(i));
    samples.insert(samples.end(), part.begin(), part.end());
  }
  return samples;
}

TEST(FlacDecoderTest, DecodesTheLibraryEncodedFixture) {
  FlacDecoder decoder;
  const Samples samples = fixtureSamples();
  const Decoded decoded = decode(decoder, fixtureFrames(), samples.size() / 2);
  EXPECT_EQ(decoded.taken, sizeof kFlacFixture) << decoded.failure;
  EXPECT_EQ(decoded.out, bigEndian(samples));
}

TEST(FlacDecoderTest, DamagedOrCutShortFramesFail) {
  for (const BuiltFrame& frame : builtFrames()) {
    SCOPED_TRACE(frame.what);
    expectDamageFails(frameOf(frame.plan, frame.samples), frame.samples.size() / 2, 3);
  }
  expectDamageFails(fixtureFrames(), fixtureSamples().size() / 2, 29);
}

// ---------------------------------------------------------------------------
// Against libFLAC.

#ifdef VANTOR_TEST_LIBFLAC

const char* nameOf(Signal signal) {
  switch (signal) {
    case Signal::silence: return "silence";
    case Signal::noise: return "full-scale noise";
    case Signal::tones: return "tones";
    case Signal::identical: return "identical channels";
    case Signal::leftSilent: return "left channel silent";
    case Signal::lowBitsZero: return "low bits zero";
    case Signal::quiet: return "quiet noise";
    case Signal::steps: return "steps";
    case Signal::smooth: return "smooth";
  }
  return "";
}

struct Encoded {
  Bytes stream;  // as the library writes it: "fLaC", metadata, frames
  Bytes frames;  // the frames alone
};

Encoded encode(const Samples& samples, unsigned level, unsigned blockSize, unsigned rate = 44100) {
  Encoded encoded;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  // EXPECT and not ASSERT, because the function returns a value.
  EXPECT_NE(encoder, nullptr);
  // libFLAC takes settings only before the stream is initialised, so all of them come ahead of
  // init_stream.
  FLAC__stream_encoder_set_channels(encoder, 2);
  FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
  FLAC__stream_encoder_set_sample_rate(encoder, rate);
  FLAC__stream_encoder_set_compression_level(encoder, level);
  FLAC__stream_encoder_set_blocksize(encoder, blockSize);
  FLAC__stream_encoder_set_streamable_subset(encoder, false);
  // Captures nothing, so that it converts to the plain function pointer the library wants; encoded
  // reaches it through client instead.
  auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t frameSamples, uint32_t,
                  void* client) {
    auto* to = static_cast<Encoded*>(client);
    to->stream.insert(to->stream.end(), buffer, buffer + bytes);
    // Metadata is written with no samples.
    if (frameSamples != 0) to->frames.insert(to->frames.end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  };
  // Without a seek callback the library cannot go back to fill in its metadata at the end, so
  // stream only ever grows and appending is enough.
  EXPECT_EQ(FLAC__stream_encoder_init_stream(encoder, write, nullptr, nullptr, nullptr, &encoded),
            FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  // The library takes each sample as a 32-bit value whatever its depth, and counts samples per
  // channel, hence half the size below.
  std::vector<FLAC__int32> wide(samples.begin(), samples.end());
  EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, wide.data(), static_cast<unsigned>(wide.size() / 2)));
  // Writes out the last, shorter block, so encoded is complete only after this.
  EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
  FLAC__stream_encoder_delete(encoder);
  return encoded;
}

// What the library's own decoder reports of the frames' coding, so that the
// cases are seen to reach every kind the encoder writes.
struct Coding {
  // Points at the caller's bytes, which must outlive the decoding; at is how far the read callback
  // has come in them.
  const Bytes* stream;
  std::size_t at = 0;
  std::set<std::string> seen;
};

void noteCodings(const Bytes& stream, std::set<std::string>& seen) {
  Coding coding{&stream, 0, {}};
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    auto* c = static_cast<Coding*>(client);
    // The last piece may be shorter than asked for. After it nothing is left, n is 0, and that is
    // reported as the end of the stream.
    const std::size_t n = std::min(*bytes, c->stream->size() - c->at);
    std::copy(c->stream->begin() + static_cast<std::ptrdiff_t>(c->at),
              c->stream->begin() + static_cast<std::ptrdiff_t>(c->at + n), buffer);
    c->at += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  };
  auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* client) {
    auto& s = static_cast<Coding*>(client)->seen;
    static const char* const kStereo[] = {"independent", "left/side", "right/side", "mid/side"};
    // The library numbers its channel assignments from 0 in the order of kStereo.
    s.insert(kStereo[frame->header.channel_assignment]);
    for (unsigned ch = 0; ch < 2; ++ch) {
      const FLAC__Subframe& sub = frame->subframes[ch];
      if (sub.wasted_bits != 0) s.insert("wasted bits");
      // Stays null for constant and verbatim subframes, which have no residual and so no Rice
      // coding to note.
      const FLAC__EntropyCodingMethod* residual = nullptr;
      switch (sub.type) {
        case FLAC__SUBFRAME_TYPE_CONSTANT: s.insert("constant"); break;
        case FLAC__SUBFRAME_TYPE_VERBATIM: s.insert("verbatim"); break;
        case FLAC__SUBFRAME_TYPE_FIXED:
          s.insert("fixed " + std::to_string(sub.data.fixed.order));
          residual = &sub.data.fixed.entropy_coding_method;
          break;
        case FLAC__SUBFRAME_TYPE_LPC:
          s.insert("LPC");
          residual = &sub.data.lpc.entropy_coding_method;
          break;
      }
      if (residual != nullptr) {
        s.insert(residual->type == FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE ? "rice" : "rice2");
        // The order is a power of two: 0 means a single partition, so only higher orders count as
        // partitioned.
        if (residual->data.partitioned_rice.order != 0) s.insert("partitions");
      }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
    ADD_FAILURE() << "the library cannot decode its own stream";
  };
  ASSERT_EQ(FLAC__stream_decoder_init_stream(decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error,
                                             &coding),
            FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(decoder));
  FLAC__stream_decoder_delete(decoder);
  // Adds to what earlier streams showed, so the caller can ask about all its cases together.
  seen.insert(coding.seen.begin(), coding.seen.end());
}

TEST(FlacDecoderLibraryTest, DecodesWhatTheLibraryEncodes) {
  struct Size {
    unsigned blockSize;
    std::size_t pairs;  // not a multiple of the block size: the last frame is shorter
  };
  // 8 * 588 is four whole blocks of 1176, 3 * 1176 + 17 leaves a last block of 17, and 10000
  // leaves one of 1808. 150 blocks of 192 take the frame number past 127, into two bytes.
  const Size sizes[] = {{1176, 8 * 588}, {1176, 3 * 1176 + 17}, {192, 192 * 150 + 5},
                        {4096, 10000},   {576, 2000},           {2048, 4 * 2048},
                        {16, 100}};
  std::set<std::string> seen;
  FlacDecoder decoder;
  for (unsigned level = 0; level <= 8; ++level) {
    for (const Size& size : sizes) {
      for (Signal signal : kSignals) {
        // The seed changes with level and block size, so the noise differs from case to case but
        // not from run to run.
        const Samples samples = make(signal, size.pairs, level * 100 + size.blockSize);
        const Encoded encoded = encode(samples, level, size.blockSize);
        const Decoded decoded = decode(decoder, encoded.frames, size.pairs);
        ASSERT_EQ(decoded.taken, encoded.frames.size())
            << nameOf(signal) << ", level " << level << ", blocks of " << size.blockSize << ": " << decoded.failure;
        ASSERT_EQ(decoded.out, bigEndian(samples))
            << nameOf(signal) << ", level " << level << ", blocks of " << size.blockSize;
        noteCodings(encoded.stream, seen);
      }
    }
  }
  // Guards the test itself: if the signals no longer led the library to one of these kinds, the
  // decoding of it would go untested here. rice2 is noted as well but not demanded.
  for (const char* kind : {"independent", "left/side", "right/side", "mid/side", "constant", "verbatim", "fixed 0",
                           "fixed 1", "fixed 2", "fixed 3", "fixed 4", "LPC", "wasted bits", "rice", "partitions"}) {
    EXPECT_EQ(seen.count(kind), 1u) << "no case makes the library write " << kind;
  }
}

TEST(FlacDecoderLibraryTest, ReadsEverySampleRateField) {
  FlacDecoder decoder;
  // 44100 and 8000 have codes of their own, 22000 is whole kHz, 44101 needs the field in Hz, and
  // 96010 is too large for 16 bits in Hz and goes in tens.
  for (unsigned rate : {44100u, 22000u, 44101u, 96010u, 8000u}) {
    const Samples samples = make(Signal::tones, 3000, rate);
    const Encoded encoded = encode(samples, 5, 1176, rate);
    const Decoded decoded = decode(decoder, encoded.frames, 3000);
    EXPECT_EQ(decoded.taken, encoded.frames.size()) << rate << " Hz: " << decoded.failure;
    EXPECT_EQ(decoded.out, bigEndian(samples)) << rate << " Hz";
  }
}

TEST(FlacDecoderLibraryTest, DamagedLibraryFramesFail) {
  const Samples samples = make(Signal::tones, 2 * 1176, 9);
  // Two whole blocks, so that the cuts also fall in the second frame and behind an intact first
  // one.
  const Encoded encoded = encode(samples, 8, 1176);
  expectDamageFails(encoded.frames, 2 * 1176, 11);
}

TEST(FlacDecoderLibraryTest, FixtureIsWhatTheLibraryMakes) {
  const Samples samples = fixtureSamples();
  const Encoded encoded = encode(samples, 8, kFlacFixtureBlockSize);
  EXPECT_EQ(encoded.frames, fixtureFrames()) << "the library encodes otherwise now; the fixture still decodes";
}

// Writes the fixture: VANTOR_FLAC_FIXTURE=path, --gtest_also_run_disabled_tests.
TEST(FlacDecoderLibraryTest, DISABLED_MakeFixture) {
  // Null when the variable is not set, so it is checked before a file is opened with it.
  const char* path = std::getenv("VANTOR_FLAC_FIXTURE");
  ASSERT_NE(path, nullptr);
  // Asks for one frame of each signal in kSignals now, not for the count in the present fixture,
  // so that the fixture follows when a signal is added. The block size is carried over from the
  // present one.
  const Encoded encoded = encode(fixtureSamples(kSignalCount), 8, kFlacFixtureBlockSize);
  std::ofstream out(path);
  out << "// FLAC frames as libFLAC 1.4 encodes them at level 8 in blocks of " << kFlacFixtureBlockSize
      << " samples:\n// " << kSignalCount << " frames, one of each test signal in turn.\n"
      << "#pragma once\n\n#include <cstddef>\n\n"
      << "constexpr std::size_t kFlacFixtureBlockSize = " << kFlacFixtureBlockSize << ";\n"
      << "constexpr std::size_t kFlacFixtureFrames = " << kSignalCount << ";\n"
      << "const unsigned char kFlacFixture[] = {";
  for (std::size_t i = 0; i < encoded.frames.size(); ++i) {
    // The cast makes the stream print a number; an unsigned char would go out as a raw character.
    out << (i % 24 == 0 ? "\n    " : " ") << static_cast<unsigned>(encoded.frames[i]) << ",";
  }
  out << "\n};\n";
}

#endif

}  // namespace
