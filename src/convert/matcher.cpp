#include "convert/matcher.h"

Matcher::Matcher(const unsigned char* data, std::int32_t size)
    : size_(size), step_(static_cast<std::size_t>(size) * 256) {
  // A byte that breaks a partial match at `from` is taken up again at the
  // longest proper border of what was matched, as if it came there, where
  // step_ is already known; the table is worked out row by row.
  std::int32_t border = 0;  // the longest proper border of data[0..from-1]
  for (std::int32_t from = 0; from < size; ++from) {
    std::int32_t* row = &step_[static_cast<std::size_t>(from) * 256];
    if (from == 0) {
      for (int byte = 0; byte < 256; ++byte) row[byte] = 0;
    } else {
      const std::int32_t* back = &step_[static_cast<std::size_t>(border) * 256];
      for (int byte = 0; byte < 256; ++byte) row[byte] = back[byte];
      border = back[data[from]];
    }
    row[data[from]] = from + 1;
  }
}
