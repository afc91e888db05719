#include "text/output_name.h"

#include <cstdio>
#include <limits>
#include <string>

std::string numberedName(const std::string& stem, long long index) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.2lld", index);
  return stem + digits;
}

long long indexAfter(const std::string& name, std::size_t stemLength) {
  if (stemLength > name.size()) return -1;
  const std::size_t length = name.size() - stemLength;
  const char* digits = name.data() + stemLength;
  // Any number of digits10 digits fits a long long; more could overflow it,
  // and no run writes 10^18 outputs.
  if (length < 2 || (length > 2 && digits[0] == '0') || length > std::numeric_limits<long long>::digits10) return -1;
  long long n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    n = n * 10 + (digits[i] - '0');
  }
  return n;
}
