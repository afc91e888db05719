// How an output is named: its stem (the output folder and the input's base
// name), its index in at least two digits, and the extension, so that output 7
// of songs.bin is songs07.mid and output 100 is songs100.mid.
#pragma once

#include <cstddef>
#include <string>

// The extension of every output.
constexpr const char* kOutputExtension = ".mid";

// An index as an output's name writes it, at least two digits: 7 gives "07".
class IndexDigits {
 public:
  explicit IndexDigits(long long index);
  const char* data() const { return text_ + first_; }
  std::size_t size() const { return sizeof text_ - first_; }

 private:
  char text_[20];  // a sign and 19 digits at most, at the end
  std::size_t first_;
};

// stem followed by index as an output's name writes it, then suffix: "bgm"
// and 7 give "bgm07", with ".mid" "bgm07.mid". One allocation, sized exactly.
std::string numberedName(const std::string& stem, long long index, const char* suffix = "");

// The index that the rest of name after its first stemLength bytes writes, as
// numberedName writes one (two digits below 100, else no leading zero); -1
// when those bytes are no index so written.
long long indexAfter(const std::string& name, std::size_t stemLength);
