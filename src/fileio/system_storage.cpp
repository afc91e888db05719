// The system's files, through unbuffered C streams: File buffers them itself.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "fileio/device.h"
#include "platform/system.h"

namespace {

class StreamDevice : public Device {
 public:
  // Made before the file is opened, so that running out of memory never
  // leaves a file created behind.
  StreamDevice() = default;
  bool open(const std::string& path, Storage::Mode mode, int& error) {
    fp_ = platform::openFile(path, mode == Storage::Mode::read ? "rb" : "wb", error);
    if (fp_) std::setvbuf(fp_, nullptr, _IONBF, 0);
    return fp_ != nullptr;
  }
  ~StreamDevice() override {
    if (fp_) std::fclose(fp_);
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
    note();
    return false;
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
    const int closed = std::fclose(fp_);
    fp_ = nullptr;
    if (closed != 0) return note();
    if (failedEarlier) return error_ = EIO, false;
    return true;
  }
  int error() const override { return error_; }

 private:
  // Keeps the reason for the fault just seen; false, for returning.
  bool note() {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }

  std::FILE* fp_ = nullptr;
  int error_ = 0;
};

class SystemStorage : public Storage {
 public:
  std::unique_ptr<Device> open(const std::string& path, Mode mode, int& error) override {
    auto device = std::make_unique<StreamDevice>();
    if (!device->open(path, mode, error)) return nullptr;
    return device;
  }
  bool remove(const std::string& path) override { return std::remove(path.c_str()) == 0; }
};

}  // namespace

Storage& systemStorage() {
  static SystemStorage storage;
  return storage;
}
