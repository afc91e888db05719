// The outputs a run has written, by name, to tell when a later one replaces
// one of them: two inputs of the same base name, or names that meet by
// chance ("songs1" + 00 and "songs" + 100 are both songs100.mid).
#pragma once

#include <string>
#include <unordered_map>

class WrittenNames {
 public:
  // Output index of the input whose outputs start with stem (outputStem) was
  // written. True when an earlier one of the run had the same name.
  bool written(const std::string& stem, long long index);

 private:
  // For each stem, as the file system compares names: how many outputs of
  // it were written (indexes 0 to n - 1). One entry per base name, however
  // many outputs an input has.
  std::unordered_map<std::string, long long> counts_;
  long long mostWritten_ = 0;  // the highest count of them
  std::string probe_;          // the start of a name being looked up, kept for its room
};
