#include "fileio/file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "fileio/my_exception.h"
#include "platform/platform.h"

namespace {

const unsigned char kHeaderBlock[8] = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06};
const unsigned char kTrackBlock[12] = {'M',  'T',  'r',  'k',  0x00, 0x00,
                                       0x00, 0x00, 0x00, 0xFF, 0x51, 0x03};
// 4/4 time signature; the trailing 00 is the delta time of the first copied event.
const unsigned char kTimeSignatureBlock[8] = {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x0F, 0x00};

}  // namespace

void reportError(const std::string& path, int error) { reportError(path, std::strerror(error)); }

void reportError(const std::string& path, const char* reason) {
  if (!path.empty()) {
    std::fputs(path.c_str(), stderr);
    std::fputs(": ", stderr);
  }
  std::fputs(reason, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

std::int64_t File::maxTrackLength = 0xFFFFFFFF;

File::File(std::string name) : name_(std::move(name)) {}

File::~File() {
  if (fp_) std::fclose(fp_);
}

void File::open(const char* mode) {
  if (fp_) return;
  int error = 0;
  fp_ = platform::openFile(name_, mode, error);
  if (!fp_) fail("File::open", error);
}

std::int64_t File::size() {
  if (!fp_) open("rb");
  if (std::fflush(fp_) != 0) fail("File::write", errno);
  if (platform::seekFile(fp_, 0, SEEK_END) != 0) fail("File::seek", errno);
  return platform::tellFile(fp_);
}

int File::seek(std::int64_t pos) {
  requireOpen("File::seek");
  return platform::seekFile(fp_, pos, SEEK_SET);
}

bool File::read(void* buffer, std::size_t n) {
  requireOpen("File::read");
  const std::size_t got = std::fread(buffer, 1, n, fp_);
  if (got == n) return true;
  // The end of the input is a normal outcome; anything else is a fault.
  if (std::ferror(fp_)) fail("File::read", errno);
  return false;
}

bool File::write(const void* buffer, std::size_t n) {
  requireOpen("File::write");
  if (std::fwrite(buffer, 1, n, fp_) != n) fail("File::write", errno);
  return true;
}

void File::close() {
  if (!fp_) return;
  std::FILE* fp = std::exchange(fp_, nullptr);
  // Buffered bytes reach the disk only here, so this is where a full disk
  // shows; a flush that failed earlier leaves only the error flag behind.
  const bool failedEarlier = std::ferror(fp) != 0;
  if (std::fclose(fp) != 0) fail("File::close", errno);
  if (failedEarlier) fail("File::close", EIO);
}

void File::midStart(File& source) {
  unsigned char scratch[8];

  write(kHeaderBlock, sizeof kHeaderBlock);
  // A header cut short by the end of the input is padded with zeros.
  std::memset(scratch, 0, sizeof scratch);
  source.read(scratch, 6);  // format, track count, division
  write(scratch, 6);

  write(kTrackBlock, sizeof kTrackBlock);
  trackLenPos_ = platform::tellFile(fp_) - 8;

  std::memset(scratch, 0, sizeof scratch);
  source.read(scratch, 4);  // tempo, then the delta time before the time signature
  write(scratch, 4);

  write(kTimeSignatureBlock, sizeof kTimeSignatureBlock);
  source.read(scratch, 2);  // denominator and first event byte, replaced by the 00 above
}

void File::midEnd() {
  if (trackLenPos_ == 0) throw EMyException("File::midEnd");
  const std::int64_t length = size() - trackLenPos_ - 4;
  // A wrapped length would make the file look complete but unreadable.
  if (length > maxTrackLength) fail("File::midEnd", "track too long for a MIDI file");
  if (seek(trackLenPos_) != 0) fail("File::seek", errno);
  const unsigned char field[4] = {
      static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
      static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
  write(field, sizeof field);
}

void File::requireOpen(const char* operation) const {
  if (!fp_) throw EMyException(operation);
}

void File::fail(const char* operation, int error) { fail(operation, std::strerror(error)); }

void File::fail(const char* operation, const char* reason) {
  reportError(name_, reason);
  throw EMyException(operation);
}
