// The system's files, through unbuffered C streams: File buffers them itself.
// A file written is created under a temporary name in its folder and moved
// onto its own name once closed, so that an existing file of that name (or
// a link, or the input itself through a link) is replaced whole or not at
// all, never written through.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "fileio/device.h"
#include "platform/interrupt.h"
#include "platform/system.h"
#include "text/path_parts.h"

namespace {

// "vantor-<process>-<n>.tmp" in the folder of path.
std::string temporaryBeside(const std::string& path, unsigned long n) {
  const PathParts parts = splitPath(path);
  static const std::string process = std::to_string(platform::processId());
  return parts.drive + parts.dir + "vantor-" + process + "-" + std::to_string(n) + ".tmp";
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
    static unsigned long made = 0;
    // A name left by another run, or taken meanwhile, is passed over.
    for (int tries = 0; tries < 100; ++tries) {
      temporary_ = temporaryBeside(path, made++);
      // Watched before it exists, so that no interruption can leave it.
      watch_ = platform::watchTemporary(temporary_.c_str());
      fp_ = platform::createNewFile(temporary_, error);
      if (fp_ || error != EEXIST) break;
      platform::forgetTemporary(watch_);
    }
    if (!fp_) {
      platform::forgetTemporary(watch_);
      temporary_.clear();
      return false;
    }
    final_ = path;
    return started();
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
  bool close() override {
    // glibc's fclose reports no failure of a transfer that failed earlier;
    // the stream's error flag still knows.
    const bool failedEarlier = std::ferror(fp_) != 0;
    const int closed = std::fclose(fp_);
    fp_ = nullptr;
    if (closed != 0) return note();
    if (failedEarlier) return error_ = EIO, false;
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
  void dropTemporary() {
    if (temporary_.empty()) return;
    std::remove(temporary_.c_str());
    platform::forgetTemporary(watch_);
  }

  std::FILE* fp_ = nullptr;
  int error_ = 0;
  std::string temporary_;  // while a file written has not yet taken its name
  std::string final_;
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
