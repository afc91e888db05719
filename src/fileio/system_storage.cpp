// The system's files, through unbuffered C streams: File buffers them itself.
// A file written takes its own name only once closed, so that an existing
// file of that name (or a link, or the input itself through a link) is
// replaced whole or not at all, never written through. Until then it has no
// name at all where the system allows (Linux), else a temporary one in its
// folder (temporaryName), created exclusively and moved onto its name at the
// end. A replacement keeps the permissions of the regular file it replaces.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "fileio/device.h"
#include "fileio/temporary_name.h"
#include "platform/output_folder.h"
#include "platform/random.h"
#include "platform/system.h"

namespace {

class StreamDevice : public Device {
 public:
  // Made before the file is opened, so that running out of memory never
  // leaves a file created behind.
  explicit StreamDevice(RandomSource random) : random_(random) {}
  ~StreamDevice() override { abandon(); }
  StreamDevice(const StreamDevice&) = delete;
  StreamDevice& operator=(const StreamDevice&) = delete;

  bool openForReading(const std::string& path, int& error) {
    fp_ = platform::openFile(path, "rb", error);
    return started();
  }

  bool openForReplacing(const std::string& path, int& error) {
    const std::size_t folderLength = platform::folderLength(path);
    folderPath_ = path.substr(0, folderLength);
    name_ = path.substr(folderLength);
    if (!folder_.open(folderPath_, error) || !folder_.look(name_, replaced_, error)) return false;
    fp_ = folder_.createUnnamed(replaced_, error);
    if (fp_) {
      unnamed_ = true;
      return started();
    }
    if (error != EOPNOTSUPP) return false;
    return takeTemporary(error,
                         [&](const std::string& temporary) {
                           fp_ = folder_.createTemporary(temporary, replaced_, error);
                           return fp_ != nullptr;
                         }) &&
           started();
  }

  std::size_t read(unsigned char* into, std::size_t n) override {
    errno = 0;
    const std::size_t got = std::fread(into, 1, n, fp_);
    if (got < n && std::ferror(fp_)) note();
    return got;
  }
  bool write(const unsigned char* from, std::size_t n) override {
    errno = 0;
    if (std::fwrite(from, 1, n, fp_) == n) return true;
    return note();
  }
  bool seek(std::int64_t offset) override { return platform::seekFile(fp_, offset, SEEK_SET) == 0 || note(); }
  std::int64_t seekEnd() override {
    if (platform::seekFile(fp_, 0, SEEK_END) != 0) {
      note();
      return -1;
    }
    return tell();
  }
  std::int64_t tell() override {
    const std::int64_t at = platform::tellFile(fp_);
    if (at < 0) note();
    return at;
  }
  std::int64_t knownSize() override { return platform::regularFileSize(fp_); }
  bool close() override {
    // glibc's fclose reports no failure of a transfer that failed earlier;
    // the stream's error flag still knows.
    const bool failedEarlier = std::ferror(fp_) != 0;
    if (!failedEarlier && unnamed_ && !nameUnnamed()) return false;
    const int closed = std::fclose(fp_);
    fp_ = nullptr;
    if (closed != 0 || failedEarlier) {
      if (closed != 0)
        note();
      else
        error_ = EIO;
      return false;
    }
    namedHere_ = false;  // it is complete under its name: kept
    return !folder_.holdsTemporary() || folder_.moveTemporary(name_, error_);
  }
  std::string abandon() override {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
    std::string left;
    if (namedHere_ && !folder_.remove(name_)) left = folderPath_ + name_;
    namedHere_ = false;
    if (!folder_.removeTemporary()) left = folderPath_ + temporary_;
    return left;
  }
  int error() const override { return error_; }

 private:
  bool started() {
    if (fp_) std::setvbuf(fp_, nullptr, _IONBF, 0);
    return fp_ != nullptr;
  }
  // Keeps the reason for the fault just seen. Returns false, the result of
  // the failed operation, so that a caller can end with "return note();".
  bool note() {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  // A name that was free when the file was opened is linked to it at once;
  // a name taken gets it through a temporary that then replaces it.
  bool nameUnnamed() {
    unnamed_ = false;
    if (!replaced_.taken) {
      if (folder_.name(fp_, name_, error_)) {
        namedHere_ = true;
        return true;
      }
      if (error_ != EEXIST) return false;  // else taken meanwhile
    }
    // close() moves it onto its name.
    return takeTemporary(error_,
                         [&](const std::string& temporary) { return folder_.linkTemporary(fp_, temporary, error_); });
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

  const RandomSource random_;
  std::FILE* fp_ = nullptr;
  int error_ = 0;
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
    auto device = std::make_unique<StreamDevice>(random_);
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
