// What a deflate stream inside another stream decodes to, handed out a
// buffer load at a time from a buffer of its own: a zip member's raw deflate
// data, or a gzip member, whose CRC-32 and length the inflater checks.
#pragma once

#include <cstddef>
#include <string>

#include "codec/inflate.h"
#include "fileio/buffer_pool.h"
#include "fileio/byte_source.h"

class InflatedStream : public ByteSource {
 public:
  // The decoded bytes of the deflate stream that compressed starts with,
  // through a buffer of bufferSize bytes from buffers.
  InflatedStream(ByteSource& compressed, codec::Inflater::Framing framing, BufferPool& buffers, std::size_t bufferSize);
  ~InflatedStream() override;
  InflatedStream(const InflatedStream&) = delete;
  InflatedStream& operator=(const InflatedStream&) = delete;

  // Empty at the deflate stream's end, and once it has failed (after the
  // bytes decoded before the damage).
  ByteSpan readAhead() override;
  void consume(std::size_t n) override { next_ += n; }

  // Why the stream could not be decoded on ("cut short", or the inflater's
  // words for the damage); empty while it decodes.
  const std::string& failure() const { return failure_; }
  // Decodes the next stream of the same framing, with which compressed goes
  // on after the n bytes of its start at lead (already taken from it).
  void restart(const unsigned char* lead, std::size_t n);

 private:
  void fill();

  ByteSource& compressed_;
  codec::Inflater inflater_;
  BufferPool& buffers_;
  Buffer buffer_;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  const unsigned char* lead_ = nullptr;
  std::size_t leadSize_ = 0;
  bool ended_ = false;
  std::string failure_;
};
