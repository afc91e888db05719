// A conversion of bytes held in memory, for the tests that compare what an
// input gives with what its contents give.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "convert/convert.h"
#include "fileio/my_exception.h"
#include "memory_storage.h"
#include "test_support.h"

// What converting input, named in.bin, into out/ writes and prints on both
// streams; a failure of the input shows on the error stream alone.
struct MemoryConversion {
  std::string lines;
  std::map<std::string, Bytes> files;
  std::string errors;
  bool operator==(const MemoryConversion& o) const {
    return files == o.files && lines == o.lines && errors == o.errors;
  }
};

inline MemoryConversion convertInMemory(const Bytes& input, std::size_t bufferSize) {
  MemoryStorage storage;
  storage.files()["in.bin"] = input;
  TestFiles files;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    File file("in.bin", files.contextFor(storage, bufferSize));
    try {
      convert(file, "out/");
    } catch (const EMyException&) {
    }
  }
  MemoryConversion conversion{testing::internal::GetCapturedStdout(), {}, testing::internal::GetCapturedStderr()};
  for (const auto& stored : storage.files()) {
    if (stored.first != "in.bin") conversion.files[stored.first] = stored.second;
  }
  return conversion;
}
