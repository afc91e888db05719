/*
 * Keeps files as byte arrays in a map keyed by path and serves them through devices that can be
 * told to fail at chosen points. A device works directly on its map entry, so what one writes is
 * there for the next open of that path, with no copy made at close.
 */
#include "fileio/memory_storage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Bytes = MemoryStorage::Bytes;

class MemoryDevice : public Device {
 public:
  MemoryDevice(Bytes& bytes, const MemoryStorage::Faults& faults, bool writable)
      : bytes_(bytes), faults_(faults), writable_(writable) {}

  std::size_t read(unsigned char* into, std::size_t n) override {
    if (writable_) return fail(EBADF), 0;
    const std::int64_t size = static_cast<std::int64_t>(bytes_.size());
    const std::int64_t stop = std::min(size, faults_.readFailsAt);
    const std::size_t got = at_ >= stop ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(n, stop - at_));
    if (got) std::memcpy(into, bytes_.data() + at_, got);
    at_ += static_cast<std::int64_t>(got);
    // A short read is a fault only if bytes remain beyond the failure point: with readFailsAt 4,
    // reading 8 of 10 bytes gives 4 and sets the error, while a 4-byte file just ends.
    if (got < n && at_ >= faults_.readFailsAt && at_ < size) fail(faults_.error);
    return got;
  }
  bool write(const unsigned char* from, std::size_t n) override {
    if (!writable_) return fail(EBADF);
    const std::int64_t end = at_ + static_cast<std::int64_t>(n);
    // The part below the limit is still stored, as on a filling disk: 10 bytes at offset 6 with
    // writeFailsPast 12 keep 6, then fail.
    const std::int64_t kept = std::max<std::int64_t>(0, std::min(end, faults_.writeFailsPast) - at_);
    // Grows only, so patching earlier bytes leaves the tail intact.
    if (bytes_.size() < static_cast<std::size_t>(at_ + kept)) bytes_.resize(static_cast<std::size_t>(at_ + kept));
    std::memcpy(bytes_.data() + at_, from, static_cast<std::size_t>(kept));
    at_ += kept;
    return kept == static_cast<std::int64_t>(n) || fail(faults_.error);
  }
  bool seek(std::int64_t offset) override {
    if (faults_.seekFails || offset < 0) return fail(faults_.seekFails ? faults_.error : EINVAL);
    at_ = offset;
    return true;
  }
  std::int64_t seekEnd() override {
    if (faults_.seekFails) return fail(faults_.error), -1;
    return at_ = static_cast<std::int64_t>(bytes_.size());
  }
  std::int64_t tell() override { return at_; }
  std::int64_t knownSize() override { return static_cast<std::int64_t>(bytes_.size()); }
  bool close() override { return !faults_.closeFails || fail(faults_.error); }
  int error() const override { return error_; }

 private:
  bool fail(int error) {
    error_ = error;
    return false;
  }

  // Both are borrowed and must outlive the device.
  Bytes& bytes_;
  const MemoryStorage::Faults& faults_;
  bool writable_;
  std::int64_t at_ = 0;
  // Successful calls don't reset it.
  int error_ = 0;
};

}  // namespace

std::unique_ptr<Device> MemoryStorage::open(const std::string& path, Mode mode, int& error) {
  auto found = files_.find(path);
  if (mode == Mode::read) {
    if (found == files_.end()) {
      error = ENOENT;
      return nullptr;
    }
    return std::make_unique<MemoryDevice>(found->second, faults_, false);
  }
  Bytes& bytes = files_[path];
  bytes.clear();
  return std::make_unique<MemoryDevice>(bytes, faults_, true);
}

bool MemoryStorage::remove(const std::string& path) { return files_.erase(path) != 0; }
