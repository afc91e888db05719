#include "convert/matcher.h"

#include <utility>

Matcher::Matcher(const unsigned char* data, std::int32_t size) : size_(size) {
  auto table = std::make_shared<std::vector<std::int32_t>>(static_cast<std::size_t>(size) * 256);
  std::int32_t* const step = table->data();
  // A byte that breaks a partial match at `from` is taken up again at the
  // longest proper border of what was matched, as if it came there, where
  // step is already known; the table is worked out row by row.
  std::int32_t border = 0;  // the longest proper border of data[0..from-1]
  for (std::int32_t from = 0; from < size; ++from) {
    std::int32_t* row = &step[static_cast<std::size_t>(from) * 256];
    if (from == 0) {
      for (int byte = 0; byte < 256; ++byte) row[byte] = 0;
    } else {
      const std::int32_t* back = &step[static_cast<std::size_t>(border) * 256];
      for (int byte = 0; byte < 256; ++byte) row[byte] = back[byte];
      border = back[data[from]];
    }
    row[data[from]] = from + 1;
  }
  step_ = step;
  table_ = std::move(table);
}
