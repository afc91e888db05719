// What a deflate stream inside another stream decodes to, handed out a
// buffer load at a time from a buffer of its own: a zip member's raw deflate
// data, or a gzip member, whose CRC-32 and length zlib checks.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "fileio/buffer_pool.h"
#include "fileio/byte_source.h"

class InflatedStream : public ByteSource {
 public:
  enum class Framing { raw, gzip };

  // The decoded bytes of the deflate stream that compressed starts with;
  // buffers comes from the pool, bufferSize bytes.
  InflatedStream(ByteSource& compressed, Framing framing, BufferPool& buffers, std::size_t bufferSize);
  ~InflatedStream() override;
  InflatedStream(const InflatedStream&) = delete;
  InflatedStream& operator=(const InflatedStream&) = delete;

  // Empty at the deflate stream's end, and once it has failed.
  ByteSpan readAhead() override;
  void consume(std::size_t n) override { next_ += n; }

  // Why the stream could not be decoded ("cut short", zlib's words for the
  // damage); empty while it decodes.
  const std::string& failure() const { return failure_; }
  // The stream ended where its format says: readAhead() has handed out all.
  bool ended() const { return ended_ && next_ == end_; }
  // Decodes the next stream of the same framing, which compressed continues
  // with, after the n bytes of its start at lead (already taken from it).
  void restart(const unsigned char* lead, std::size_t n);

 private:
  void fill();

  struct State;
  ByteSource& compressed_;
  std::unique_ptr<State> state_;
  BufferPool& buffers_;
  Buffer buffer_;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  const unsigned char* lead_ = nullptr;
  std::size_t leadSize_ = 0;
  bool ended_ = false;
  std::string failure_;
};
