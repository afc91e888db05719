#include "fileio/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fileio/midi_prologue.h"
#include "fileio/my_exception.h"
#include "text/console.h"

File::File(std::string name, const FileContext& context)
    : name_(std::move(name)), context_(context), capacity_(std::max<std::size_t>(context.bufferSize, 1)) {}

namespace {

const char kTrackTooLong[] = "track too long for a MIDI file";
const char kCutShort[] = "cut short while it was read";

// A failure's reason, naming the file it left behind when the system would
// not remove one: the user is to remove it.
std::string leaving(const char* reason, const std::string& left) {
  return left.empty() ? reason : std::string(reason) + "; " + left + " is left";
}

// Copies 64 bytes a step, which compilers turn into vector moves. For a
// large block the C library (and the compiler, for a size it can bound) may
// use a string instruction instead, which some processors run fifteen times
// slower when the destination stands 1 to 31 bytes further into its 4096-byte
// page than the source: as an output's events do for a sequence at the start
// of its input, the output's prologue being longer than the signature and
// header it stands for.
void copyBytes(unsigned char* to, const unsigned char* from, std::size_t n) {
  constexpr std::size_t kStep = 64;
  for (; n >= kStep; n -= kStep, to += kStep, from += kStep) std::memcpy(to, from, kStep);
  std::memcpy(to, from, n);
}

}  // namespace

File::~File() {
  // Released without a close, it is still closed; a failure here has nobody
  // left to tell.
  if (device_ && flushPending()) device_->close();
  context_.buffers.give(std::move(buffer_));
}

void File::open(const char* mode) {
  if (device_) return;
  writing_ = mode[0] == 'w';
  sequential_ = writing_;
  flushed_ = 0;
  if (!buffer_) buffer_ = context_.buffers.take(capacity_);
  next_ = end_ = buffer_.data();
  held_ = 0;
  atEnd_ = false;
  int error = 0;
  device_ = context_.storage.open(name_, writing_ ? Storage::Mode::write : Storage::Mode::read, error);
  if (!device_) fail("File::open", error);
}

std::int64_t File::size() {
  if (!device_) open("rb");
  if (writing_ && !flushPending()) fail("File::write", device_->error());
  next_ = end_;  // bytes read ahead belong to the old offset
  atEnd_ = false;
  const std::int64_t end = device_->seekEnd();
  if (end < 0) fail("File::seek", device_->error());
  return end;
}

int File::seek(std::int64_t pos) {
  requireOpen("File::seek");
  // As a stream's own seek does, a failure to flush is the seek's failure.
  if (writing_ && !flushPending()) return -1;
  sequential_ = false;
  next_ = end_;
  atEnd_ = false;
  return device_->seek(pos) ? 0 : -1;
}

bool File::read(void* buffer, std::size_t n) {
  requireOpen("File::read");
  unsigned char* out = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  if (writing_) {
    // Nothing is read ahead for a File opened for writing; its device decides.
    got = device_->read(out, n);
    if (got < n && device_->error() != 0) fail("File::read", device_->error());
    return got == n;
  }
  for (;;) {
    const std::size_t take = std::min(n - got, static_cast<std::size_t>(end_ - next_));
    std::memcpy(out + got, next_, take);
    next_ += take;
    got += take;
    if (got == n) return true;
    if (atEnd_) return false;
    if (n - got >= capacity_) break;  // no gain in passing it through the buffer
    if (!refill()) return false;
  }
  const std::size_t rest = n - got;
  const std::size_t direct = device_->read(out + got, rest);
  if (direct == rest) return true;
  if (device_->error() != 0) fail("File::read", device_->error());
  atEnd_ = true;
  return false;
}

ByteSpan File::readAhead() {
  requireOpen("File::read");
  if (writing_) fail("File::read", EBADF);
  if (next_ == end_) refill();
  return {next_, static_cast<std::size_t>(end_ - next_)};
}

bool File::refill() {
  if (atEnd_) return false;
  const ByteSpan lent = device_->lend(capacity_);
  if (!lent.empty()) {
    next_ = lent.data;
    end_ = next_ + lent.size;
    return true;
  }
  requireIntact();
  const std::size_t got = device_->read(buffer_.data(), capacity_);
  next_ = buffer_.data();
  end_ = next_ + got;
  if (got < capacity_) {
    // Bytes read before a fault are still handed out; the fault shows next time.
    if (device_->error() != 0) {
      if (got == 0) fail("File::read", device_->error());
    } else {
      atEnd_ = true;
    }
  }
  return got != 0;
}

bool File::write(const void* buffer, std::size_t n) {
  requireOpen("File::write");
  // Refused before a byte of it is written: a wrapped length would make the
  // file look complete but unreadable.
  if (trackOpen_) {
    if (!trackHolds(n)) fail("File::write", kTrackTooLong);
    trackLength_ += static_cast<std::int64_t>(n);
  }
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  if (!writing_) {  // nothing is held back for a File opened for reading; its device decides
    if (!device_->write(in, n)) fail("File::write", device_->error());
    return true;
  }
  // The device gets whole buffer loads, at offsets that are multiples of the
  // buffer's size: the system copies page-aligned writes much faster. The
  // caller's bytes, a load or more, go straight after the bytes held back
  // where the processor copies them as fast as from the buffer: where they
  // stand as far into their page as they will in the file, or where it
  // copies any distance fast (see skewedCopiesFast).
  bool straight = sequential_;
  while (n != 0) {
    const std::int64_t at = flushed_ + static_cast<std::int64_t>(held_);
    if (straight && n >= capacity_ &&
        (context_.skewedCopiesFast ||
         (reinterpret_cast<std::uintptr_t>(in) - static_cast<std::uintptr_t>(at)) % Buffer::kAlignment == 0)) {
      const std::size_t whole = (held_ + n) - (held_ + n) % capacity_;
      const std::size_t fromCaller = whole - held_;
      if (device_->writeGathered(buffer_.data(), held_, in, fromCaller)) {
        flushed_ += static_cast<std::int64_t>(whole);
        held_ = 0;
        in += fromCaller;
        n -= fromCaller;
        continue;
      }
      // The system could not read the caller's bytes: they were lent by an
      // input and lost under the write (its file cut short). Copied here
      // instead, their loss is met where the input's device tells it.
      if (device_->error() != EFAULT || !device_->seek(flushed_)) fail("File::write", device_->error());
      straight = false;
    }
    const std::size_t take = std::min(n, capacity_ - held_);
    copyBytes(buffer_.data() + held_, in, take);
    held_ += take;
    in += take;
    n -= take;
    if (held_ == capacity_ && !flushPending()) fail("File::write", device_->error());
  }
  return true;
}

bool File::flushPending() {
  if (!writing_) return true;
  const std::size_t pending = held_;
  held_ = 0;
  flushed_ += static_cast<std::int64_t>(pending);
  return pending == 0 || device_->write(buffer_.data(), pending);
}

std::int64_t File::tell() {
  if (sequential_) return flushed_ + static_cast<std::int64_t>(held_);
  const std::int64_t held = writing_ ? static_cast<std::int64_t>(held_) : next_ - end_;
  return device_->tell() + held;
}

void File::close() {
  if (!device_) return;
  // Bytes reach the disk only by here, so this is where a full disk shows.
  const bool flushed = flushPending();
  std::unique_ptr<Device> device = std::move(device_);
  // Unless every byte got through, what was written never takes the name.
  if (!flushed || !device->close()) {
    const int error = device->error();
    failLeaving("File::close", std::strerror(error), device->abandon());
  }
}

std::string File::abandon() {
  next_ = end_ = buffer_.data();
  held_ = 0;
  const std::unique_ptr<Device> device = std::move(device_);
  return device ? device->abandon() : std::string();
}

void File::discard() {
  const std::string left = abandon();
  if (!left.empty()) context_.console.reportError(name_, leaving("not written", left).c_str());
}

void File::midStart(File& source) {
  // A header cut short by the end of the input is padded with zeros.
  unsigned char header[seq::kHeaderSize] = {};
  source.read(header, sizeof header);
  midStart(header);
}

void File::midStart(const unsigned char (&header)[seq::kHeaderSize]) {
  const midi::Prologue prologue = midi::prologue(header);
  write(prologue.data(), midi::kTrackAt);
  // The track's bytes are counted, and held to the limit, from here on.
  trackLenPos_ = tell() - static_cast<std::int64_t>(midi::kLengthFieldSize);
  trackLength_ = 0;
  trackOpen_ = true;
  write(prologue.data() + midi::kTrackAt, prologue.size() - midi::kTrackAt);
}

void File::midEnd() {
  if (trackLenPos_ == 0) throw EMyException("File::midEnd");
  trackOpen_ = false;
  // A field still held back is patched where it waits, with no seek: the
  // whole of a small output then takes one write.
  const bool held = sequential_ && trackLenPos_ >= flushed_;
  const std::int64_t length = midi::trackLength(trackLenPos_, held ? tell() : size());
  if (length > context_.maxTrackLength) fail("File::midEnd", kTrackTooLong);
  const midi::LengthField field = midi::lengthField(length);
  if (held) {
    std::memcpy(buffer_.data() + (trackLenPos_ - flushed_), field.data(), field.size());
    return;
  }
  if (seek(trackLenPos_) != 0) fail("File::seek", device_->error());
  write(field.data(), field.size());
}

void File::refuseTrack() { context_.console.reportError(name_, leaving(kTrackTooLong, abandon()).c_str()); }

void File::requireIntact() {
  const int lost = device_ ? device_->lentLost() : 0;
  if (lost == Device::kCutShort) fail("File::read", kCutShort);
  if (lost != 0) fail("File::read", lost);
}

void File::requireOpen(const char* operation) const {
  if (!device_) throw EMyException(operation);
}

void File::fail(const char* operation, int error) { fail(operation, std::strerror(error)); }

void File::fail(const char* operation, const char* reason) {
  context_.console.reportError(name_, reason);
  throw EMyException(operation);
}

void File::failLeaving(const char* operation, const char* reason, const std::string& left) {
  fail(operation, leaving(reason, left).c_str());
}
