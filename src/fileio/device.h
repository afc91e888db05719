// The bytes under a File. A Storage opens Devices by path; the system's own
// files are one Storage, an in-memory one that fails on request is another,
// so that faults and the fuzzer need no disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fileio/byte_source.h"
#include "fileio/temporary_name.h"

// One open file. Faults are reported through the results, with error() the
// errno value that explains the last one.
class Device {
 public:
  virtual ~Device() = default;
  // Up to n bytes; fewer only at the end of the input or on a fault.
  virtual std::size_t read(unsigned char* into, std::size_t n) = 0;
  // True when all n bytes were written.
  virtual bool write(const unsigned char* from, std::size_t n) = 0;
  // firstN bytes at first, then secondN at second, as one write where the
  // system takes one; true when all were written.
  virtual bool writeGathered(const unsigned char* first, std::size_t firstN, const unsigned char* second,
                             std::size_t secondN) {
    return write(first, firstN) && write(second, secondN);
  }
  // To an absolute offset; true on success.
  virtual bool seek(std::int64_t offset) = 0;
  // To the end; the offset there, or -1 on a fault.
  virtual std::int64_t seekEnd() = 0;
  // The current offset, or -1 on a fault.
  virtual std::int64_t tell() = 0;
  // The length when the device can tell it without moving the offset (a
  // regular file); -1 when it cannot (a pipe, a FIFO).
  virtual std::int64_t knownSize() = 0;
  // True when the file was closed with nothing lost; a file opened for
  // writing then takes its place under its name. Called once, last: a
  // Device released without it leaves nothing behind of what it wrote
  // (but what abandon() reports).
  virtual bool close() = 0;
  // Gives up what was written, in place of close() or after it failed:
  // nothing of it takes the name, and the files made for it are removed
  // now. Returns the path of one the system would not remove (an
  // append-only folder), else "".
  virtual std::string abandon() { return {}; }
  virtual int error() const = 0;
  // The next bytes from the offset, at most n, lent in place of a read and
  // taken as read (the offset moves past them): valid until the next call
  // on the device. Empty where the device lends none; read() goes on then.
  virtual ByteSpan lend(std::size_t) { return {}; }
  // Why bytes lent were lost after they were lent, and handed out as zeros:
  // kCutShort for a file cut short under them, else the errno value of the
  // system's failure to read them (a failing disk); 0 while none were.
  static constexpr int kCutShort = -1;
  virtual int lentLost() const { return 0; }
};

class Storage {
 public:
  // "rb"; "wb": written under a name of its own beside path, it replaces
  // whatever path names only once closed, whole or not at all.
  enum class Mode { read, write };

  virtual ~Storage() = default;
  // Null, with error set, when the path cannot be opened; a directory never opens.
  virtual std::unique_ptr<Device> open(const std::string& path, Mode mode, int& error) = 0;
};

// The system's files.
Storage& systemStorage();
// The same, with the random part of temporary names from random: for tests
// that must know the names a run tries.
std::unique_ptr<Storage> makeSystemStorage(RandomSource random);
