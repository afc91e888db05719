#include "codec/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

namespace codec {

namespace {

// zlib counts in 32-bit lengths; longer spans go in pieces of this size.
constexpr std::size_t kLongestPiece = UINT_MAX;

// zlib's allocations go through operator new; a failed one is a null pointer
// to zlib, which gives up with Z_MEM_ERROR.
voidpf allocate(voidpf, uInt items, uInt size) {
  if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
  try {
    return ::operator new (std::size_t{items} * size);
  } catch (const std::bad_alloc&) {
    return Z_NULL;
  }
}

void release(voidpf, voidpf block) { ::operator delete(block); }

int windowBits(Inflater::Framing framing) {
  switch (framing) {
    case Inflater::Framing::raw: return -MAX_WBITS;
    case Inflater::Framing::zlib: return MAX_WBITS;
    case Inflater::Framing::gzip: break;
  }
  return MAX_WBITS + 16;
}

uInt piece(std::size_t n) { return static_cast<uInt>(std::min(n, kLongestPiece)); }

// zlib refuses a null output even when it has no room: give it a place.
unsigned char noRoom;
unsigned char* placeFor(unsigned char* out) { return out ? out : &noRoom; }

}  // namespace

Inflater::Inflater(Framing framing) : stream_(new z_stream{}) {
  stream_->zalloc = allocate;
  stream_->zfree = release;
  const int result = inflateInit2(stream_, windowBits(framing));
  if (result != Z_OK) {
    delete stream_;
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    throw std::logic_error("zlib's library is not the one its header is of");  // Z_VERSION_ERROR
  }
}

Inflater::~Inflater() {
  inflateEnd(stream_);
  delete stream_;
}

void Inflater::reset() {
  inflateReset(stream_);
  status_ = Status::going;
  reason_ = "";
}

void Inflater::damage(const char* reason) {
  status_ = Status::damaged;
  reason_ = reason;
}

Inflater::Step Inflater::inflate(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) {
  Step step{status_, 0, 0};
  while (status_ == Status::going) {
    const uInt inNow = piece(inSize - step.used);
    const uInt outNow = piece(outSize - step.written);
    stream_->next_in = const_cast<Bytef*>(in + step.used);
    stream_->avail_in = inNow;
    stream_->next_out = placeFor(out) + step.written;
    stream_->avail_out = outNow;
    const int result = ::inflate(stream_, Z_NO_FLUSH);
    step.used += inNow - stream_->avail_in;
    step.written += outNow - stream_->avail_out;
    if (result == Z_STREAM_END) {
      status_ = Status::ended;
    } else if (result == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (result == Z_NEED_DICT) {
      damage("needs a preset dictionary");
    } else if (result == Z_BUF_ERROR) {
      break;  // no progress possible: it wants more input or more room
    } else if (result != Z_OK) {
      damage(stream_->msg ? stream_->msg : "does not inflate");
    } else if ((stream_->avail_in == 0 && step.used == inSize) ||
               (stream_->avail_out == 0 && step.written == outSize)) {
      break;  // else only a piece's end stopped it
    }
  }
  step.status = status_;
  return step;
}

std::optional<std::size_t> Inflater::inflateExactly(const unsigned char* in, std::size_t inSize, unsigned char* out,
                                                    std::size_t outSize) {
  reset();
  std::size_t used = 0;
  std::size_t written = 0;
  for (;;) {
    const uInt inNow = piece(inSize - used);
    const uInt outNow = piece(outSize - written);
    stream_->next_in = const_cast<Bytef*>(in + used);
    stream_->avail_in = inNow;
    stream_->next_out = placeFor(out) + written;
    stream_->avail_out = outNow;
    // Z_FINISH: a stream that completes in this call needs no sliding window.
    // The end of a block takes no room, so a stream that fills the output
    // exactly still ends here; one that wants more room holds more bytes.
    const int result = ::inflate(stream_, Z_FINISH);
    used += inNow - stream_->avail_in;
    written += outNow - stream_->avail_out;
    if (result == Z_STREAM_END) {
      status_ = Status::ended;
      if (written == outSize) return used;
      damage("ends before its expected size");
      return std::nullopt;
    }
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK && result != Z_BUF_ERROR) {
      damage(stream_->msg ? stream_->msg : "does not inflate");
      return std::nullopt;
    }
    // Only a piece's end may stop it short of both ends.
    if (used == inSize || written == outSize) break;
  }
  damage(written == outSize ? "holds more than its expected size" : "is cut short");
  return std::nullopt;
}

std::optional<std::size_t> inflateRawExactly(const unsigned char* in, std::size_t inSize, unsigned char* out,
                                             std::size_t outSize) {
  Inflater inflater(Inflater::Framing::raw);
  return inflater.inflateExactly(in, inSize, out, outSize);
}

void Crc32::update(const unsigned char* data, std::size_t n) {
  // zlib answers a null buffer with the initial value, which would forget
  // the bytes before: nothing to add is nothing to change.
  if (n == 0) return;
  value_ = static_cast<std::uint32_t>(crc32_z(value_, data, n));
}

}  // namespace codec
