#include "fileio/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fileio/my_exception.h"
#include "platform/platform.h"

namespace {

const std::size_t kLine = 64;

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

File::File(std::string name, std::size_t bufferSize)
    : name_(std::move(name)), capacity_(std::max<std::size_t>(bufferSize, 1)) {}

File::~File() {
  if (!fp_) return;
  flushPending();  // a failure here has nobody left to tell
  std::fclose(fp_);
}

void File::open(const char* mode) {
  if (fp_) return;
  if (!buffer_) {
    // Cache-line aligned, as are the system's pages it is copied from and
    // to: such copies run fastest.
    storage_.reset(new unsigned char[capacity_ + kLine - 1]);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(storage_.get());
    buffer_ = storage_.get() + (kLine - at % kLine) % kLine;
  }
  get_ = getEnd_ = put_ = putEnd_ = buffer_;
  int error = 0;
  fp_ = platform::openFile(name_, mode, error);
  if (!fp_) fail("File::open", error);
  // The File's own buffer does the buffering; a second one would only copy.
  std::setvbuf(fp_, nullptr, _IONBF, 0);
}

std::int64_t File::size() {
  if (!fp_) open("rb");
  if (!flushPending()) fail("File::write", errno);
  get_ = getEnd_;  // bytes read ahead belong to the old offset
  atEnd_ = false;
  if (std::fflush(fp_) != 0) fail("File::write", errno);
  if (platform::seekFile(fp_, 0, SEEK_END) != 0) fail("File::seek", errno);
  return platform::tellFile(fp_);
}

int File::seek(std::int64_t pos) {
  requireOpen("File::seek");
  // As a stream's own seek does, a failure to flush is the seek's failure.
  if (!flushPending()) return -1;
  get_ = getEnd_;  // bytes read ahead belong to the old offset
  atEnd_ = false;
  return platform::seekFile(fp_, pos, SEEK_SET);
}

bool File::readSlow(void* buffer, std::size_t n) {
  requireOpen("File::read");
  startReading();
  unsigned char* out = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  for (;;) {
    const std::size_t take = std::min(n - got, static_cast<std::size_t>(getEnd_ - get_));
    std::memcpy(out + got, get_, take);
    get_ += take;
    got += take;
    if (got == n) return true;
    if (n - got >= capacity_) {  // no gain in passing it through the buffer
      if (!atEnd_) got += readStream(out + got, n - got);
      break;
    }
    if (!refill()) break;
  }
  if (got == n) return true;
  // The end of the input is a normal outcome; anything else is a fault.
  if (std::ferror(fp_)) fail("File::read", errno);
  return false;
}

void File::fillReadAhead() {
  requireOpen("File::read");
  startReading();
  refill();
}

bool File::refill() {
  // As with the stream's own reads, the end of the input stays the end; kept
  // here, since not every C runtime's seek clears the stream's own flag.
  if (atEnd_) return false;
  const std::size_t got = readStream(buffer_, capacity_);
  get_ = buffer_;
  getEnd_ = get_ + got;
  ++loads_;
  // Bytes read before a fault are still handed out; the fault shows next time.
  if (got == 0 && std::ferror(fp_)) fail("File::read", errno);
  return got != 0;
}

std::size_t File::readStream(unsigned char* into, std::size_t n) {
  const std::size_t got = std::fread(into, 1, n, fp_);
  // A short read that is no fault is the end of the input.
  atEnd_ = got < n && !std::ferror(fp_);
  return got;
}

bool File::writeSlow(const void* buffer, std::size_t n) {
  requireOpen("File::write");
  startWriting();
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  if (n >= capacity_) {  // no gain in passing it through the buffer
    if (!flushPending() || std::fwrite(in, 1, n, fp_) != n) fail("File::write", errno);
    return true;
  }
  const std::size_t room = static_cast<std::size_t>(putEnd_ - put_);
  if (n > room) {
    // Top the buffer up first, so that the stream gets whole loads only.
    std::memcpy(put_, in, room);
    put_ += room;
    in += room;
    n -= room;
    if (!flushPending()) fail("File::write", errno);
  }
  std::memcpy(put_, in, n);
  put_ += n;
  return true;
}

bool File::flushPending() {
  const std::size_t pending = static_cast<std::size_t>(put_ - buffer_);
  put_ = buffer_;
  return pending == 0 || std::fwrite(buffer_, 1, pending, fp_) == pending;
}

void File::startReading() {
  if (!flushPending()) fail("File::write", errno);
  putEnd_ = put_;  // no room: the next write takes the slow path
}

void File::startWriting() {
  getEnd_ = get_;  // bytes read ahead are dropped; writing goes on at the stream's offset
  putEnd_ = buffer_ + capacity_;
}

std::int64_t File::tell() {
  return platform::tellFile(fp_) + (put_ - buffer_) - (getEnd_ - get_);
}

void File::close() {
  if (!fp_) return;
  const bool flushed = flushPending();
  const int flushError = errno;
  get_ = getEnd_ = put_ = putEnd_ = buffer_;
  std::FILE* fp = std::exchange(fp_, nullptr);
  // Bytes reach the disk only by here, so this is where a full disk shows; a
  // transfer that failed earlier leaves only the error flag behind.
  const bool failedEarlier = std::ferror(fp) != 0;
  if (std::fclose(fp) != 0) fail("File::close", errno);
  if (!flushed) fail("File::close", flushError);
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
  trackLenPos_ = tell() - 8;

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
