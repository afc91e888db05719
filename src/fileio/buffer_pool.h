// The memory a File moves its bytes through. Each buffer starts on a page
// boundary, as the system's own pages do: some processors copy five times
// slower into a buffer that starts a few bytes past one, as what the C
// library hands out for a large block does. Buffers are kept by the run's
// BufferPool and handed from File to File, so that the thousands of Files of
// a run take their memory once instead of mapping and unmapping it each time.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

// A page-aligned block of bytes, owned.
class Buffer {
 public:
  // Where every buffer starts: a multiple of this, the page size of the
  // systems vantor runs on, and so of every cache line.
  static constexpr std::size_t kAlignment = 4096;

  Buffer() = default;
  // size bytes (at least 1), uninitialised; throws std::bad_alloc.
  explicit Buffer(std::size_t size);

  unsigned char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  struct Release {
    void operator()(unsigned char* p) const noexcept;
  };
  std::unique_ptr<unsigned char[], Release> bytes_;
  std::size_t size_ = 0;
};

// The buffers a run keeps between one File and the next.
class BufferPool {
 public:
  BufferPool() = default;
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // A buffer of exactly size bytes: one given back earlier, else a new one.
  Buffer take(std::size_t size);
  // Keeps buffer for the next take of its size. As many are kept as a run has
  // open at once, an input's and an output's; an older one is released.
  void give(Buffer buffer) noexcept;
  // How many buffers take() has had to make.
  std::size_t made() const { return made_; }

 private:
  std::array<Buffer, 2> kept_;  // the newest last
  std::size_t made_ = 0;
};
