#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// One named binary byte stream, used for the input being scanned and for each
// MIDI file written. The stream opens lazily and closes when the File is
// released. Failures throw EMyException("File::<operation>"); a failed open,
// read or write first prints "path: reason" on the error stream.
class File {
 public:
  explicit File(std::string name);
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
  bool read(void* buffer, std::size_t n);
  // True when all n bytes were written; a failed write throws.
  bool write(const void* buffer, std::size_t n);
  // Flushes and closes the stream; a failure to do so throws. No-op when closed.
  void close();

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

 private:
  void requireOpen(const char* operation) const;
  [[noreturn]] void fail(const char* operation, int error);
  [[noreturn]] void fail(const char* operation, const char* reason);

  std::string name_;
  std::FILE* fp_ = nullptr;
  std::int64_t trackLenPos_ = 0;  // 0: no track started
};

// Writes "path: reason" and a line end on the error stream, as perror does;
// an empty path gives the reason alone.
void reportError(const std::string& path, int error);
void reportError(const std::string& path, const char* reason);
