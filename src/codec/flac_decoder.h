// A decoder of FLAC frames as compressed disc images hold CD audio: frames
// alone, without the stream's header and metadata before them, of two
// channels of 16-bit samples. It reads what such frames can hold: constant,
// verbatim, fixed and LPC subframes with wasted bits, partitioned Rice
// residuals with escapes, and the stereo decorrelations (left/side,
// right/side, mid/side); and it checks each frame's CRC-8 and CRC-16.
//
// A decoder keeps only scratch space between calls: one per thread, used for
// any number of inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FlacDecoder {
 public:
  // What decode returns for frames it cannot read.
  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

  // Decodes the frames at in[0, inSize) until they have given exactly samples
  // samples of each channel, written to out (samples * 4 bytes) as 16-bit
  // big-endian values, left and right in turn. Returns the number of input
  // bytes the frames took, or kFailed where they are damaged, cut short, not
  // 16-bit stereo, or would give more samples than asked; failure() then says
  // why, and what out holds is unspecified. Nothing outside in and out is read
  // or written.
  std::size_t decode(const unsigned char* in, std::size_t inSize, std::size_t samples, unsigned char* out);

  // Why the last decode failed.
  const char* failure() const { return failure_; }

 private:
  std::vector<std::int32_t> channels_[2];
  std::vector<std::int32_t> residual_;
  const char* failure_ = "";
};
