// Helpers shared by the unit tests: a scratch folder per test, whole-file
// byte access, the text of a thrown EMyException and double-byte rules.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fileio/file.h"
#include "fileio/midi_format.h"
#include "fileio/my_exception.h"
#include "text/console.h"

using Bytes = std::vector<unsigned char>;

// What the Files of a test are given: a console of the test's own on the test
// process's streams (which CaptureStderr catches), buffers kept for the test,
// the system's files or a storage of the test's, and the buffer size and
// track limit the test asks for.
class TestFiles {
 public:
  FileContext onDisk(std::size_t bufferSize = FileContext::kDefaultBufferSize,
                     std::int64_t maxTrackLength = midi::kMaxTrackLength) {
    return contextFor(systemStorage(), bufferSize, maxTrackLength);
  }
  FileContext contextFor(Storage& storage, std::size_t bufferSize = FileContext::kDefaultBufferSize,
                         std::int64_t maxTrackLength = midi::kMaxTrackLength) {
    return {storage, console_, buffers_, bufferSize, maxTrackLength};
  }
  Console& console() { return console_; }

 private:
  Console console_{stdout, stderr};
  BufferPool buffers_;
};

// A fixture that gives each test an empty folder of its own, removed afterwards.
class TempDirTest : public testing::Test, public TestFiles {
 protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = std::string("vantor_") + info->test_suite_name() + "_" + info->name() + "_" +
                         std::to_string(std::random_device{}());
    for (char& c : unique) {
      if (c == '/') c = '_';  // parameterized test names hold slashes
    }
    dir_ = std::filesystem::temp_directory_path() / unique;
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& leaf) const { return (dir_ / leaf).string(); }
  // The folder with a trailing separator, as an output directory is given.
  std::string dirWithSeparator() const { return (dir_ / "").string(); }

  static void writeBytes(const std::string& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static void appendBytes(const std::string& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_;
};

// The text of the EMyException that f throws, or a marker when it throws none.
template <class F>
std::string thrownText(F&& f) {
  try {
    f();
  } catch (const EMyException& e) {
    return e.what();
  }
  return "<no EMyException>";
}

// What the C runtime says when a directory is opened as a file.
inline const char* directoryOpenReason() {
#ifdef _WIN32
  return "Permission denied";
#else
  return "Is a directory";
#endif
}

// The system's device that reads as empty: a file that is no regular file.
inline const char* nullDevicePath() {
#ifdef _WIN32
  return "NUL";
#else
  return "/dev/null";
#endif
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Shift-JIS: these bytes start a two-byte character; the byte after one is its
// second half, even where it looks like '\' (5C) or '"' (22).
inline bool isShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool noLeadBytes(unsigned char) { return false; }
