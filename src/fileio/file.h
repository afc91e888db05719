#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fileio/buffer_pool.h"
#include "fileio/byte_source.h"
#include "fileio/device.h"
#include "fileio/midi_format.h"
#include "fileio/seq_format.h"
#include "platform/processor.h"
#include "text/console.h"

// What a File is given besides its name: where its bytes live, where its
// failures are told, where its buffer comes from, and the bounds it keeps.
// The outputs made for an input are given the same.
struct FileContext {
  static constexpr std::size_t kDefaultBufferSize = 128 * 1024;

  Storage& storage;
  Console& console;
  BufferPool& buffers;
  // Bounds the bytes read ahead or held back; at least 1.
  std::size_t bufferSize = kDefaultBufferSize;
  // The longest track a write may make: what the length field holds. Tests
  // lower it to show the refusal without writing gigabytes.
  std::int64_t maxTrackLength = midi::kMaxTrackLength;
  // Whether bytes a write takes from the caller, at another distance into
  // their page than they will stand at in the file, may go straight to the
  // system: only where the processor copies them as fast as aligned ones.
  bool skewedCopiesFast = platform::skewedCopiesAreFast();
};

// One named binary byte stream, used for the input being scanned and for each
// MIDI file written. It opens lazily and closes when the File is released.
// What is written takes the File's name only when it is closed (see
// Storage), so a File given up on with discard() leaves the name as it was.
// Failures throw EMyException("File::<operation>"); a failed open, read or
// write first prints "path: reason" on the error stream of its context's
// console.
//
// Bytes move through a buffer the File owns, one way: read ahead for a File
// opened "rb", held back for one opened "wb". It comes from the context's
// BufferPool at the first open, page-aligned, and goes back there when the
// File is released.
// What reaches the disk does not depend on the buffer size; a failed write
// shows at the operation that hands the bytes on (a write that fills the
// buffer, size, seek or close).
class File : public ByteSource {
 public:
  File(std::string name, const FileContext& context);
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // mode is "rb" or "wb". Does nothing when the stream is already open.
  void open(const char* mode);
  // Length in bytes; opens for reading first if needed. Leaves the stream at its end.
  std::int64_t size();
  // An open input's length when the system knows it without reading (a
  // regular file), leaving the stream where it is; -1 for a pipe or FIFO.
  std::int64_t knownSize() const { return device_ ? device_->knownSize() : -1; }
  // Seeks to an absolute offset; returns 0 on success.
  int seek(std::int64_t pos);
  // True when all n bytes were read; false at the end of the input, which
  // stays the end until a seek.
  bool read(void* buffer, std::size_t n);
  // True when all n bytes were written; a failed write throws.
  bool write(const void* buffer, std::size_t n);
  // Flushes and closes the stream; a failure to do so throws. No-op when closed.
  void close();
  // Closes the stream without keeping anything written. No-op when closed.
  // A file the system would not remove is named on the error stream.
  void discard();

  // The bytes read ahead and not yet taken, read in first when there are
  // none; empty only at the end of the input.
  ByteSpan readAhead() override;
  // Takes n bytes of readAhead() as read.
  void consume(std::size_t n) override { next_ += n; }
  // Fails as a read does when bytes handed out were lost after they were
  // lent by the device: the input was cut short under them ("path: cut
  // short while it was read") or the disk failed to give them. Whatever is
  // made of an input's bytes is kept only after this.
  void requireIntact();

  // Writes the MIDI header chunk and track prologue from the sequence header
  // that follows a signature: read from source, or already collected.
  void midStart(File& source);
  void midStart(const unsigned char (&header)[seq::kHeaderSize]);
  // Patches the track length once the last event byte is written.
  void midEnd();
  // True when the track can take n more bytes without passing the context's
  // maxTrackLength; a write that would pass it fails.
  bool trackHolds(std::size_t n) const {
    return !trackOpen_ || static_cast<std::int64_t>(n) <= context_.maxTrackLength - trackLength_;
  }
  // Discards the file and says that its track is too long for a MIDI file,
  // as such a failed write does ("path: track too long for a MIDI file").
  void refuseTrack();

  const std::string& name() const { return name_; }
  // What this File was given; outputs made for an input are given the same.
  const FileContext& context() const { return context_; }
  Console& console() const { return context_.console; }

 private:
  void requireOpen(const char* operation) const;
  [[noreturn]] void fail(const char* operation, int error);
  [[noreturn]] void fail(const char* operation, const char* reason);
  [[noreturn]] void failLeaving(const char* operation, const char* reason, const std::string& left);
  // Closes the stream keeping nothing written; the path of a file left that
  // could not be removed, else "".
  std::string abandon();

  // Reads the next buffer load; false at the end of the input.
  bool refill();
  // Hands the bytes held back to the device; false when it fails.
  bool flushPending();
  std::int64_t tell();

  std::string name_;
  const FileContext context_;
  std::unique_ptr<Device> device_;  // null while closed
  bool writing_ = false;
  std::int64_t trackLenPos_ = 0;  // 0: no track started
  bool trackOpen_ = false;        // from midStart until midEnd patches the length
  std::int64_t trackLength_ = 0;  // bytes after the length field so far

  std::size_t capacity_;
  Buffer buffer_;
  // Reading: bytes read ahead are [next_, end_), in the buffer or lent by
  // the device. Writing: bytes held back are the buffer's first held_.
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::size_t held_ = 0;
  bool atEnd_ = false;
  // Writing with no seek since the open: the device is at flushed_, the
  // bytes handed to it so far, and the file ends with the bytes held back.
  bool sequential_ = false;
  std::int64_t flushed_ = 0;
};
