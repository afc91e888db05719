#include "convert/inflated_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "fileio/my_exception.h"

struct InflatedStream::State {
  z_stream z{};
};

namespace {

// What zlib reads at a time: its counts are 32-bit.
constexpr std::size_t kMostAtOnce = std::numeric_limits<uInt>::max();

}  // namespace

InflatedStream::InflatedStream(ByteSource& compressed, Framing framing, BufferPool& buffers, std::size_t bufferSize)
    : compressed_(compressed), state_(new State), buffers_(buffers) {
  // Negative window bits: raw deflate; 16 more: the gzip wrapper.
  const int windowBits = framing == Framing::raw ? -MAX_WBITS : MAX_WBITS + 16;
  const int status = inflateInit2(&state_->z, windowBits);
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  if (status != Z_OK) throw EMyException("inflateInit2");  // a zlib other than the one built with
  try {
    buffer_ = buffers_.take(bufferSize);
  } catch (...) {
    inflateEnd(&state_->z);
    throw;
  }
  next_ = end_ = buffer_.data();
}

InflatedStream::~InflatedStream() {
  inflateEnd(&state_->z);
  buffers_.give(std::move(buffer_));
}

ByteSpan InflatedStream::readAhead() {
  if (next_ == end_ && !ended_ && failure_.empty()) fill();
  return {next_, static_cast<std::size_t>(end_ - next_)};
}

void InflatedStream::restart(const unsigned char* lead, std::size_t n) {
  inflateReset(&state_->z);
  ended_ = false;
  lead_ = lead;
  leadSize_ = n;
}

void InflatedStream::fill() {
  z_stream& z = state_->z;
  unsigned char* const out = buffer_.data();
  z.next_out = out;
  z.avail_out = static_cast<uInt>(std::min(buffer_.size(), kMostAtOnce));
  while (z.next_out == out) {
    ByteSpan in;
    if (leadSize_ != 0) {
      in = {lead_, leadSize_};
    } else {
      in = compressed_.readAhead();
    }
    z.next_in = const_cast<unsigned char*>(in.data);
    z.avail_in = static_cast<uInt>(std::min(in.size, kMostAtOnce));
    const uInt offered = z.avail_in;
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t used = offered - z.avail_in;
    if (leadSize_ != 0) {
      lead_ += used;
      leadSize_ -= used;
    } else {
      compressed_.consume(used);
    }
    if (status == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR) {
      failure_ = z.msg ? z.msg : "damaged deflate data";
      break;
    }
    if (in.size == 0 && z.next_out == out) {  // Z_BUF_ERROR: nothing more to decode from
      failure_ = "cut short";
      break;
    }
  }
  if (!failure_.empty()) z.next_out = out;  // what the damage ends is not handed on
  next_ = out;
  end_ = z.next_out;
}
