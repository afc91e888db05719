#include "fileio/buffer_pool.h"

#include <array>
#include <new>
#include <utility>

namespace {

constexpr std::align_val_t kAligned{Buffer::kAlignment};

}  // namespace

Buffer::Buffer(std::size_t size)
    : bytes_(static_cast<unsigned char*>(::operator new[](size != 0 ? size : 1, kAligned))), size_(size) {}

void Buffer::Release::operator()(unsigned char* p) const noexcept { ::operator delete[](p, kAligned); }

namespace bufferPool {
namespace {

std::array<Buffer, 2>& kept() {
  static std::array<Buffer, 2> buffers;
  return buffers;
}

}  // namespace

Buffer take(std::size_t size) {
  for (Buffer& buffer : kept()) {
    if (buffer && buffer.size() == size) return std::move(buffer);
  }
  return Buffer(size);
}

void give(Buffer buffer) noexcept {
  if (!buffer) return;
  std::array<Buffer, 2>& buffers = kept();
  // The newest goes last; the one it pushes out of the first place is released.
  if (buffers[1]) buffers[0] = std::move(buffers[1]);
  buffers[1] = std::move(buffer);
}

}  // namespace bufferPool
