// Files held in memory, for tests and the fuzzer: any read, write, seek or
// close can be made to fail, so that every fault path runs without a disk.
// A file written replaces its name's bytes only when closed, as on disk.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fileio/device.h"

class MemoryStorage : public Storage {
 public:
  using Bytes = std::vector<unsigned char>;

  // What fails, and how, for every file of this storage.
  struct Faults {
    // A read fails once the file's offset reaches this (after the bytes before it).
    std::int64_t readFailsAt = INT64_MAX;
    // A write fails when the file would grow past this many bytes (bytes up to it are kept).
    std::int64_t writeFailsPast = INT64_MAX;
    // Reads of a file are lends of spans this long from where it lies, as
    // views of a file on disk are (0: reads).
    std::size_t lendSpan = 0;
    // Bytes lent are lost, as under a file cut short, once a span has been
    // lent past this offset: the device says so and lends no more.
    std::int64_t lentLostPast = INT64_MAX;
    bool seekFails = false;
    bool closeFails = false;
    int error = EIO;
  };

  std::unique_ptr<Device> open(const std::string& path, Mode mode, int& error) override;

  // The files by path, to set up inputs and look at outputs.
  std::map<std::string, Bytes>& files() { return files_; }
  // An input read where it lies, which the caller keeps until its Files are
  // gone: the fuzzer's, with no copy. A file of the same path comes first.
  void lend(const std::string& path, const unsigned char* bytes, std::size_t size) { lent_[path] = {bytes, size}; }
  Faults& faults() { return faults_; }
  // Bytes handed to the devices of files written, over all of them.
  std::int64_t bytesWritten() const { return bytesWritten_; }
  // Bytes handed out by the devices of files read, over all of them.
  std::int64_t bytesRead() const { return bytesRead_; }

 private:
  std::map<std::string, Bytes> files_;
  std::map<std::string, std::pair<const unsigned char*, std::size_t>> lent_;
  Faults faults_;
  std::int64_t bytesWritten_ = 0;
  std::int64_t bytesRead_ = 0;
};
