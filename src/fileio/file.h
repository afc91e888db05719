#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A run of bytes [begin, end) that the owner of the memory lends out. load
// numbers the successive contents of the owner's buffer, so that what was
// learnt about the bytes of one load is not taken for those of the next.
struct ByteRun {
  const unsigned char* begin;
  const unsigned char* end;
  std::uint64_t load;
};

// One named binary byte stream, used for the input being scanned and for each
// MIDI file written. The stream opens lazily and closes when the File is
// released. Failures throw EMyException("File::<operation>"); a failed open,
// read or write first prints "path: reason" on the error stream.
//
// Bytes move through a buffer the File owns, so that transfers of one byte
// cost no call into the stream. What reaches the disk does not depend on the
// buffer size; a failed transfer shows at the operation that hands bytes to
// the stream (a write that fills the buffer, size, seek or close).
class File {
 public:
  static constexpr std::size_t kDefaultBufferSize = 128 * 1024;

  // bufferSize (at least 1) bounds the bytes read ahead or held back unwritten.
  explicit File(std::string name, std::size_t bufferSize = kDefaultBufferSize);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // mode is "rb" or "wb". Does nothing when the stream is already open.
  void open(const char* mode);
  // Length in bytes; opens for reading first if needed. Leaves the stream at its end.
  std::int64_t size();
  // Seeks to an absolute offset; returns 0 on success.
  int seek(std::int64_t pos);
  // True when all n bytes were read; false at the end of the input.
  bool read(void* buffer, std::size_t n) {
    if (n == 1 && get_ != getEnd_) {
      *static_cast<unsigned char*>(buffer) = *get_++;
      return true;
    }
    return readSlow(buffer, n);
  }
  // True when all n bytes were written; a failed write throws.
  bool write(const void* buffer, std::size_t n) {
    if (n == 1 && put_ != putEnd_) {
      *put_++ = *static_cast<const unsigned char*>(buffer);
      return true;
    }
    return writeSlow(buffer, n);
  }
  // Flushes and closes the stream; a failure to do so throws. No-op when closed.
  void close();

  // The bytes read ahead and not yet taken by read or skip, read in first when
  // there are none; empty only at the end of the input. Valid until the next
  // operation on this File. Lets a scan look at many bytes without a call each.
  ByteRun readAhead() {
    if (get_ == getEnd_) fillReadAhead();
    return {get_, getEnd_, loads_};
  }
  // Takes n bytes of readAhead() as read.
  void skip(std::size_t n) { get_ += n; }

  // Writes the MIDI header chunk and track prologue, taking the 12 sequence
  // header bytes that follow a signature from source.
  void midStart(File& source);
  // Patches the track length once the last event byte is written. A track
  // longer than maxTrackLength is refused, leaving the field unpatched.
  void midEnd();

  // The largest track the 4-byte length field holds. Tests lower it to show
  // the refusal without writing gigabytes.
  static std::int64_t maxTrackLength;

  const std::string& name() const { return name_; }
  std::size_t bufferSize() const { return capacity_; }

 private:
  void requireOpen(const char* operation) const;
  [[noreturn]] void fail(const char* operation, int error);
  [[noreturn]] void fail(const char* operation, const char* reason);

  bool readSlow(void* buffer, std::size_t n);
  bool writeSlow(const void* buffer, std::size_t n);
  void fillReadAhead();
  // Reads the next buffer load; false at the end of the input.
  bool refill();
  // Reads up to n bytes from the stream itself, noting the end of the input.
  std::size_t readStream(unsigned char* into, std::size_t n);
  // Hands the bytes held back to the stream; false (errno set) when it fails.
  bool flushPending();
  // A stream opened "rb" or "wb" moves bytes one way only; these keep the
  // buffer to that way when a File is misused the other way.
  void startReading();
  void startWriting();
  std::int64_t tell();

  std::string name_;
  std::FILE* fp_ = nullptr;
  std::int64_t trackLenPos_ = 0;  // 0: no track started

  // One buffer serves whichever way the bytes move: bytes read ahead wait in
  // [get_, getEnd_), bytes not yet written in [buffer_, put_), with room up to
  // putEnd_. Only one of the two is ever non-empty.
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> storage_;
  unsigned char* buffer_ = nullptr;  // capacity_ bytes within storage_
  unsigned char* get_ = nullptr;
  unsigned char* getEnd_ = nullptr;
  unsigned char* put_ = nullptr;
  unsigned char* putEnd_ = nullptr;
  std::uint64_t loads_ = 0;  // buffer loads read so far
  // A read came back short: the end of the input stays the end until a seek.
  bool atEnd_ = false;
};

// Writes "path: reason" and a line end on the error stream, as perror does;
// an empty path gives the reason alone.
void reportError(const std::string& path, int error);
void reportError(const std::string& path, const char* reason);
