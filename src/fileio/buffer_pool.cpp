#include "fileio/buffer_pool.h"

#include <new>
#include <utility>

namespace {

constexpr std::align_val_t kAligned{Buffer::kAlignment};

}  // namespace

Buffer::Buffer(std::size_t size)
    : bytes_(static_cast<unsigned char*>(::operator new[](size != 0 ? size : 1, kAligned))), size_(size) {}

void Buffer::Release::operator()(unsigned char* p) const noexcept { ::operator delete[](p, kAligned); }

Buffer BufferPool::take(std::size_t size) {
  for (Buffer& buffer : kept_) {
    if (buffer && buffer.size() == size) return std::move(buffer);
  }
  Buffer made(size);
  ++made_;
  return made;
}

void BufferPool::give(Buffer buffer) noexcept {
  if (!buffer) return;
  // The two given back last are kept; the older of those before is released.
  if (kept_[1]) kept_[0] = std::move(kept_[1]);
  kept_[1] = std::move(buffer);
}
