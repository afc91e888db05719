/*
 * Serves files from memory: open() finds the bytes and hands out a device that reads them in
 * place, or one that gathers written bytes in a buffer of its own and puts them in the file map on
 * close. The devices hold the storage's fault settings and byte counters by reference, so the
 * storage must outlive them, and a fault changed after open() still takes effect. The bytes being
 * read must not move or be replaced while their device is open.
 */
#include "memory_storage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

using Bytes = MemoryStorage::Bytes;

// Whether files_ is null settles the direction for the device's whole life; reading a written file
// or writing a read one fails with EBADF.
class MemoryDevice : public Device {
 public:
  using Files = std::map<std::string, Bytes>;

  // Reading goes through the size bytes at data; writing (with files) fills
  // bytes of its own that take the name path in files on close.
  MemoryDevice(const unsigned char* data, std::size_t size, Files* files, std::string path,
               const MemoryStorage::Faults& faults, std::int64_t& bytesWritten, std::int64_t& bytesRead)
      : data_(data),
        size_(size),
        files_(files),
        path_(std::move(path)),
        faults_(faults),
        bytesWritten_(bytesWritten),
        bytesRead_(bytesRead) {}

  std::size_t read(unsigned char* into, std::size_t n) override {
    if (files_) {
      fail(EBADF);
      return 0;
    }
    const std::int64_t size = static_cast<std::int64_t>(size_);
    // Bytes before the fault are still delivered: with 10 bytes, readFailsAt 6 and a read of 8
    // from offset 0, got is 6 and the error is set.
    const std::int64_t stop = std::min(size, faults_.readFailsAt);
    const std::size_t got = at_ >= stop ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(n, stop - at_));
    if (got) std::memcpy(into, data_ + at_, got);
    at_ += static_cast<std::int64_t>(got);
    bytesRead_ += static_cast<std::int64_t>(got);
    // A read ending exactly at the fault offset succeeds, and the next one fails. Coming up short
    // at the real end of the file is no error.
    if (got < n && at_ >= faults_.readFailsAt && at_ < size) fail(faults_.error);
    return got;
  }
  bool write(const unsigned char* from, std::size_t n) override {
    if (!files_) return fail(EBADF);
    const std::int64_t end = at_ + static_cast<std::int64_t>(n);
    // The part that fits is kept and counted even though the call fails: at offset 8 with a limit
    // of 10, writing 5 bytes keeps 2. The lower bound of 0 covers an offset sought past the limit.
    const std::int64_t kept = std::max<std::int64_t>(0, std::min(end, faults_.writeFailsPast) - at_);
    if (written_.size() < static_cast<std::size_t>(at_ + kept)) written_.resize(static_cast<std::size_t>(at_ + kept));
    if (kept > 0) std::memcpy(written_.data() + at_, from, static_cast<std::size_t>(kept));
    at_ += kept;
    bytesWritten_ += kept;
    return kept == static_cast<std::int64_t>(n) || fail(faults_.error);
  }
  bool seek(std::int64_t offset) override {
    if (faults_.seekFails || offset < 0) return fail(faults_.seekFails ? faults_.error : EINVAL);
    at_ = offset;
    return true;
  }
  std::int64_t seekEnd() override {
    if (faults_.seekFails) {
      fail(faults_.error);
      return -1;
    }
    return at_ = static_cast<std::int64_t>(length());
  }
  ByteSpan lend(std::size_t most) override {
    if (files_ || faults_.lendSpan == 0 || lentLost() != 0 || at_ >= static_cast<std::int64_t>(size_)) return {};
    const std::size_t n = std::min({most, faults_.lendSpan, size_ - static_cast<std::size_t>(at_)});
    const ByteSpan span{data_ + at_, n};
    at_ += static_cast<std::int64_t>(n);
    bytesRead_ += static_cast<std::int64_t>(n);
    // Only grows, so seeking back does not undo a loss. With lentLostPast 100, a span ending at
    // 100 is fine; one ending at 101 makes lentLost() report kCutShort.
    lentTo_ = std::max(lentTo_, at_);
    return span;
  }
  int lentLost() const override { return lentTo_ > faults_.lentLostPast ? kCutShort : 0; }
  std::int64_t tell() override { return at_; }
  std::int64_t knownSize() override { return static_cast<std::int64_t>(length()); }
  bool close() override {
    // A failed close leaves the map as it was, so the name keeps any earlier bytes.
    if (faults_.closeFails) return fail(faults_.error);
    if (files_) (*files_)[path_] = std::move(written_);
    return true;
  }
  int error() const override { return error_; }

 private:
  // Returns false so that callers can return it directly. The error stays until the next failure
  // replaces it; a later success does not clear it.
  bool fail(int error) {
    error_ = error;
    return false;
  }

  std::size_t length() const { return files_ ? written_.size() : size_; }

  Bytes written_;
  const unsigned char* data_;
  std::size_t size_;
  Files* files_;  // null when reading
  std::string path_;
  const MemoryStorage::Faults& faults_;
  std::int64_t& bytesWritten_;
  std::int64_t& bytesRead_;
  std::int64_t at_ = 0;
  std::int64_t lentTo_ = 0;  // the furthest a span lent reached
  int error_ = 0;
};

}  // namespace

std::unique_ptr<Device> MemoryStorage::open(const std::string& path, Mode mode, int& error) {
  if (mode == Mode::read) {
    const auto found = files_.find(path);
    if (found != files_.end()) {
      return std::make_unique<MemoryDevice>(found->second.data(), found->second.size(), nullptr, path, faults_,
                                            bytesWritten_, bytesRead_);
    }
    const auto lent = lent_.find(path);
    if (lent == lent_.end()) {
      error = ENOENT;
      return nullptr;
    }
    return std::make_unique<MemoryDevice>(lent->second.first, lent->second.second, nullptr, path, faults_,
                                          bytesWritten_, bytesRead_);
  }
  // The map is untouched until close, so an older file of this path can still be opened for
  // reading meanwhile.
  return std::make_unique<MemoryDevice>(nullptr, 0, &files_, path, faults_, bytesWritten_, bytesRead_);
}
