#include "text/written_names.h"

#include <cstddef>
#include <string>

#include "platform/system.h"
#include "text/output_name.h"

bool WrittenNames::written(const std::string& stem, long long index) {
  const std::string key = platform::nameKey(stem);
  const std::string name = numberedName(key, index);
  // Any earlier output of the same name came from a stem that is a start of
  // this name, followed by digits as an index is written, and below the
  // count of outputs of that stem: only such a start is looked up.
  std::size_t digitsFrom = name.size();
  while (digitsFrom > 0 && name[digitsFrom - 1] >= '0' && name[digitsFrom - 1] <= '9') --digitsFrom;
  bool replaced = false;
  for (std::size_t split = digitsFrom; split + 2 <= name.size() && !replaced; ++split) {
    const long long n = indexAfter(name, split);
    if (n < 0 || n >= mostWritten_) continue;
    probe_.assign(name, 0, split);
    const auto earlier = counts_.find(probe_);
    replaced = earlier != counts_.end() && n < earlier->second;
  }
  long long& count = counts_[key];
  if (index + 1 > count) count = index + 1;
  if (count > mostWritten_) mostWritten_ = count;
  return replaced;
}
