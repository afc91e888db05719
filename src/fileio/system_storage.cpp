// The system's files, through unbuffered C streams: File buffers them itself.
// A file written takes its own name only once closed, so that an existing
// file of that name (or a link, or the input itself through a link) is
// replaced whole or not at all, never written through. Until then it has no
// name at all where the system allows (Linux), else a temporary one in its
// folder, "vantor-<process>-<n>.tmp", created exclusively and moved onto
// its name at the end.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "fileio/device.h"
#include "platform/interrupt.h"
#include "platform/system.h"

namespace {

std::string folderOf(const std::string& path) { return path.substr(0, platform::folderLength(path)); }

// A temporary name in folder not used before by this run.
std::string nextTemporary(const std::string& folder) {
  static const std::string process = std::to_string(platform::processId());
  static unsigned long made = 0;
  return folder + "vantor-" + process + "-" + std::to_string(made++) + ".tmp";
}

class StreamDevice : public Device {
 public:
  // Made before the file is opened, so that running out of memory never
  // leaves a file created behind.
  StreamDevice() = default;
  ~StreamDevice() override {
    if (fp_) std::fclose(fp_);
    dropTemporary();
  }
  StreamDevice(const StreamDevice&) = delete;
  StreamDevice& operator=(const StreamDevice&) = delete;

  bool openForReading(const std::string& path, int& error) {
    fp_ = platform::openFile(path, "rb", error);
    return started();
  }

  bool openForReplacing(const std::string& path, int& error) {
    if (platform::isDirectory(path, error)) return false;
    final_ = path;
    const std::string folder = folderOf(path);
    fp_ = platform::createUnnamedFile(folder, error);
    if (fp_) {
      unnamed_ = true;
      return started();
    }
    if (error != EOPNOTSUPP) return false;
    return createTemporary(folder, error) && started();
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
    if (platform::seekFile(fp_, 0, SEEK_END) != 0) return note(), -1;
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
    bool namedHere = false;  // the file took its own name, which was free
    if (!failedEarlier && unnamed_ && !nameUnnamed(namedHere)) return false;
    const int closed = std::fclose(fp_);
    fp_ = nullptr;
    if (closed != 0 || failedEarlier) {
      if (closed != 0) note();
      else error_ = EIO;
      if (namedHere) std::remove(final_.c_str());
      return false;
    }
    if (temporary_.empty()) return true;
    if (!platform::replaceFile(temporary_, final_, error_)) return false;
    platform::forgetTemporary(watch_);
    temporary_.clear();
    return true;
  }
  int error() const override { return error_; }

 private:
  bool started() {
    if (fp_) std::setvbuf(fp_, nullptr, _IONBF, 0);
    return fp_ != nullptr;
  }
  // Keeps the reason for the fault just seen; false, for returning.
  bool note() {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  // A free name is linked to the file at once; a name taken already gets it
  // through a temporary name that then replaces it.
  bool nameUnnamed(bool& namedHere) {
    if (platform::nameFile(fp_, final_, error_)) {
      unnamed_ = false;
      namedHere = true;
      return true;
    }
    if (error_ != EEXIST) return false;
    if (!takeTemporary(folderOf(final_), error_, [&] { return platform::nameFile(fp_, temporary_, error_); })) {
      return false;
    }
    unnamed_ = false;
    return true;  // close() moves it onto its name
  }

  bool createTemporary(const std::string& folder, int& error) {
    return takeTemporary(folder, error, [&] {
      fp_ = platform::createNewFile(temporary_, error);
      return fp_ != nullptr;
    });
  }

  // Sets temporary_ to a name in folder that make() could take, a file made
  // there or linked to it; false, with error, when none could be had.
  template <class Make>
  bool takeTemporary(const std::string& folder, const int& error, Make make) {
    // A name left by another run, or taken meanwhile, is passed over.
    for (int tries = 0; tries < 100; ++tries) {
      temporary_ = nextTemporary(folder);
      // Watched before it exists, so that no interruption can leave it.
      watch_ = platform::watchTemporary(temporary_.c_str());
      if (make()) return true;
      platform::forgetTemporary(watch_);
      temporary_.clear();
      if (error != EEXIST) return false;
    }
    return false;
  }

  void dropTemporary() {
    if (temporary_.empty()) return;
    std::remove(temporary_.c_str());
    platform::forgetTemporary(watch_);
  }

  std::FILE* fp_ = nullptr;
  int error_ = 0;
  std::string final_;      // the name a file written takes once closed
  bool unnamed_ = false;   // it has no name yet
  std::string temporary_;  // or a temporary one
  int watch_ = -1;
};

class SystemStorage : public Storage {
 public:
  std::unique_ptr<Device> open(const std::string& path, Mode mode, int& error) override {
    auto device = std::make_unique<StreamDevice>();
    const bool opened =
        mode == Mode::read ? device->openForReading(path, error) : device->openForReplacing(path, error);
    if (!opened) return nullptr;
    return device;
  }
};

}  // namespace

Storage& systemStorage() {
  static SystemStorage storage;
  return storage;
}
