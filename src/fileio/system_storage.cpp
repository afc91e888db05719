// The system's files, on the system's own descriptors (platform/file_handle.h):
// File buffers them itself, so nothing stands between.
// A file written takes its own name only once closed, so that an existing
// file of that name (or a link, or the input itself through a link) is
// replaced whole or not at all, never written through. Until then it has no
// name at all where the system allows (Linux), else a temporary one in its
// folder (temporaryName), created exclusively and moved onto its name at the
// end. A replacement keeps the permissions of the regular file it replaces.
// An input is looked at once, when it is opened, and the folder held from
// an earlier output not again: it is opened anew only where a file cannot
// be made in it (OutputFolder::reopen).
// A regular input of a view's length or more is lent from views of it where
// the system lends them (platform/file_view.h): its bytes are then copied
// once, into an output, or not at all. A view at a time, the process holds
// no more of the input than that.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "fileio/device.h"
#include "fileio/temporary_name.h"
#include "platform/file_handle.h"
#include "platform/file_view.h"
#include "platform/interrupt.h"
#include "platform/output_folder.h"
#include "platform/random.h"
#include "platform/system.h"

namespace {

// The memory of the devices let go last on this thread, for the next ones:
// each input and each output takes a device, and two at most are open at a
// time. Blocks kept when a thread ends stay with the process.
class SpareBlocks {
 public:
  void* take(std::size_t size) {
    if (count_ == 0) return ::operator new(size);
    return blocks_[--count_];
  }
  void give(void* block) noexcept {
    if (count_ == kKept) return ::operator delete(block);
    blocks_[count_++] = block;
  }

 private:
  static constexpr std::size_t kKept = 2;
  void* blocks_[kKept] = {};
  std::size_t count_ = 0;
};
thread_local SpareBlocks spareDeviceBlocks;

class SystemDevice final : public Device {
 public:
  // Made before the file is opened, so that running out of memory never
  // leaves a file created behind.
  explicit SystemDevice(RandomSource random) : random_(random) {}
  ~SystemDevice() override { abandon(); }
  SystemDevice(const SystemDevice&) = delete;
  SystemDevice& operator=(const SystemDevice&) = delete;
  // Final, so every block is of one size.
  static void* operator new(std::size_t size) { return spareDeviceBlocks.take(size); }
  static void operator delete(void* block) noexcept { spareDeviceBlocks.give(block); }

  bool openForReading(const std::string& path, int& error) {
    fd_ = platform::openFile(path, inputSize_, error);
    offset_ = 0;
    mayLend_ = inputSize_ >= static_cast<std::int64_t>(kViewSize);
    return fd_ != platform::kNoFile;
  }

  bool openForReplacing(const std::string& path, int& error) {
    const std::size_t folderLength = platform::folderLength(path);
    folderPath_ = path.substr(0, folderLength);
    name_ = path.substr(folderLength);
    if (!folder_.open(folderPath_, error)) return false;
    if (create(error)) return true;
    // The folder held from an earlier output may have been removed since,
    // and another made under its path: the look and the file are tried once
    // more where the path leads now. (A removed folder has no names, so a
    // name taken says it is not that.)
    return error != EEXIST && folder_.reopen(error) && create(error);
  }

  std::size_t read(unsigned char* into, std::size_t n) override {
    int error = 0;
    if (descriptorBehind_) {
      // Bytes were lent since the last read: the descriptor is moved past them.
      if (platform::seekFile(fd_, offset_, SEEK_SET, error) < 0) return broke(error), 0;
      descriptorBehind_ = false;
    }
    const std::size_t got = platform::readFile(fd_, into, n, error);
    if (error != 0) broke(error);
    offset_ += static_cast<std::int64_t>(got);
    return got;
  }
  bool write(const unsigned char* from, std::size_t n) override {
    int error = 0;
    return platform::writeFile(fd_, from, n, error) || broke(error);
  }
  bool writeGathered(const unsigned char* first, std::size_t firstN, const unsigned char* second,
                     std::size_t secondN) override {
    int error = 0;
    if (platform::writeFileGathered(fd_, first, firstN, second, secondN, error)) return true;
    // The system could not read the caller's bytes (lent by an input, and
    // lost under the write): the file has lost nothing, and they may be
    // written again from where it stood.
    if (error == EFAULT) return error_ = error, false;
    return broke(error);
  }
  bool seek(std::int64_t offset) override { return moved(platform::seekFile(fd_, offset, SEEK_SET, error_)) >= 0; }
  std::int64_t seekEnd() override { return moved(platform::seekFile(fd_, 0, SEEK_END, error_)); }
  // An input's offset is kept here, as it moves past bytes lent too.
  std::int64_t tell() override { return reading() ? offset_ : platform::seekFile(fd_, 0, SEEK_CUR, error_); }
  ByteSpan lend(std::size_t most) override {
    if (!mayLend_ || lentLost() != 0) return {};
    if (view_.empty() || offset_ < viewAt_ || offset_ >= viewAt_ + static_cast<std::int64_t>(view_.size)) {
      platform::unmapView(view_);
      if (offset_ >= inputSize_) return {};  // what it has grown by since its open is read
      viewAt_ = offset_ - offset_ % static_cast<std::int64_t>(platform::viewAlignment());
      view_ = platform::mapView(fd_, viewAt_,
                                static_cast<std::size_t>(std::min<std::int64_t>(kViewSize, inputSize_ - viewAt_)));
      if (view_.empty()) {
        mayLend_ = false;  // none is lent here: the rest is read
        return {};
      }
    }
    const std::size_t from = static_cast<std::size_t>(offset_ - viewAt_);
    const std::size_t n = std::min(most, view_.size - from);
    offset_ += static_cast<std::int64_t>(n);
    descriptorBehind_ = true;
    return {view_.data + from, n};
  }
  int lentLost() const override {
    if (view_.empty() || !platform::viewLost()) return 0;
    // A page the file still holds was lost to the disk, not to a cut.
    const std::int64_t now = platform::regularFileSize(fd_);
    return now >= viewAt_ + static_cast<std::int64_t>(view_.size) ? EIO : kCutShort;
  }
  // An input's as its open found it.
  std::int64_t knownSize() override { return inputSize_ != kWritten ? inputSize_ : platform::regularFileSize(fd_); }
  bool close() override {
    platform::unmapView(view_);
    // A file that is to replace another is linked under a temporary name,
    // closed and moved onto its name in one guarded stretch, so that the
    // ending signals are held back and let through once for it all.
    std::optional<platform::TemporaryGuard> guard;
    if (!broken_ && unnamed_ && replaced_.taken) guard.emplace();
    // A file that lost bytes never takes its name, even when its close
    // goes well.
    if (!broken_ && unnamed_ && !nameUnnamed()) return false;
    const bool closed = platform::closeFile(fd_, error_);
    fd_ = platform::kNoFile;
    if (!closed || broken_) return false;
    namedHere_ = false;  // it is complete under its name: kept
    return !folder_.holdsTemporary() || folder_.moveTemporary(name_, error_);
  }
  std::string abandon() override {
    platform::unmapView(view_);
    if (fd_ != platform::kNoFile) {
      int ignored = 0;
      platform::closeFile(fd_, ignored);
    }
    fd_ = platform::kNoFile;
    std::string left;
    if (namedHere_ && !folder_.remove(name_)) left = folderPath_ + name_;
    namedHere_ = false;
    if (!folder_.removeTemporary()) left = folderPath_ + temporary_;
    return left;
  }
  int error() const override { return error_; }

 private:
  // Keeps the reason for a transfer that failed, which also keeps the file
  // from its name. Returns false, the result of the failed operation.
  bool broke(int error) {
    error_ = error;
    broken_ = true;
    return false;
  }
  // Looks at what has the name now and makes the file that is to replace it.
  bool create(int& error) {
    if (!folder_.look(name_, replaced_, error)) return false;
    fd_ = folder_.createUnnamed(replaced_, error);
    if (fd_ != platform::kNoFile) {
      unnamed_ = true;
      return true;
    }
    if (error != EOPNOTSUPP) return false;
    return takeTemporary(error, [&](const std::string& temporary) {
      fd_ = folder_.createTemporary(temporary, replaced_, error);
      return fd_ != platform::kNoFile;
    });
  }
  // A name that was free when the file was opened is linked to it at once;
  // a name taken gets it through a temporary that then replaces it.
  bool nameUnnamed() {
    unnamed_ = false;
    if (!replaced_.taken) {
      if (folder_.name(fd_, name_, error_)) {
        namedHere_ = true;
        return true;
      }
      if (error_ != EEXIST) return false;  // else taken meanwhile
    }
    // close() moves it onto its name.
    return takeTemporary(error_,
                         [&](const std::string& temporary) { return folder_.linkTemporary(fd_, temporary, error_); });
  }

  bool reading() const { return inputSize_ != kWritten; }
  // An input's offset after a seek that reached it.
  std::int64_t moved(std::int64_t offset) {
    if (offset >= 0 && reading()) {
      offset_ = offset;
      descriptorBehind_ = false;
    }
    return offset;
  }

  // Has make() take a temporary name that is free; false, with error, when
  // none could be had.
  template <class Make>
  bool takeTemporary(const int& error, Make make) {
    // 1,000: that many random names all taken is no chance but a folder that refuses every name.
    for (int tries = 0; tries < 1000; ++tries) {
      temporary_ = temporaryName(random_());
      if (make(temporary_)) return true;
      if (error != EEXIST) return false;
    }
    return false;
  }

  static constexpr std::int64_t kWritten = -2;
  // What a view holds of an input: a few buffer loads, a little memory.
  static constexpr std::size_t kViewSize = std::size_t{2} << 20;

  const RandomSource random_;
  platform::FileHandle fd_ = platform::kNoFile;
  std::int64_t inputSize_ = kWritten;  // opened for reading: its length, or -1 for no regular file
  std::int64_t offset_ = 0;            // an input's: where the next byte lent or read is
  bool descriptorBehind_ = false;      // an input's descriptor is not at offset_: bytes were lent since
  bool mayLend_ = false;               // an input long enough to be lent, and no view refused yet
  platform::FileView view_;            // of an input, lent now
  std::int64_t viewAt_ = 0;            // the input's offset where view_ starts
  int error_ = 0;
  bool broken_ = false;              // a read or write failed: what was written is lost
  platform::OutputFolder folder_;    // of a file written, holding its temporary
  std::string folderPath_;           // as given, to name what is left in it
  std::string name_;                 // the name in it that the file takes once closed
  std::string temporary_;            // the temporary's name in it, the last one tried
  platform::NameInFolder replaced_;  // what had that name when the file was opened
  bool unnamed_ = false;             // it has no name yet
  bool namedHere_ = false;           // it took its own name, which was free, and has not been closed
};

class SystemStorage : public Storage {
 public:
  explicit SystemStorage(RandomSource random) : random_(random) {}

  std::unique_ptr<Device> open(const std::string& path, Mode mode, int& error) override {
    auto device = std::make_unique<SystemDevice>(random_);
    const bool opened =
        mode == Mode::read ? device->openForReading(path, error) : device->openForReplacing(path, error);
    if (!opened) return nullptr;
    return device;
  }

 private:
  const RandomSource random_;
};

}  // namespace

Storage& systemStorage() {
  static SystemStorage storage(platform::randomNumber);
  return storage;
}

std::unique_ptr<Storage> makeSystemStorage(RandomSource random) { return std::make_unique<SystemStorage>(random); }
