#include "text/output_name.h"

#include <limits>
#include <string>

IndexDigits::IndexDigits(long long index) {
  // At least two digits, as printf's "%.2lld" gives, without its cost for
  // every output.
  char* const end = text_ + sizeof text_;
  char* first = end;
  const bool negative = index < 0;
  // Taken as unsigned, so that the lowest index has a magnitude too.
  unsigned long long magnitude = static_cast<unsigned long long>(index);
  if (negative) magnitude = 0 - magnitude;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (end - first < 2) *--first = '0';
  if (negative) *--first = '-';
  first_ = static_cast<std::size_t>(first - text_);
}

std::string numberedName(const std::string& stem, long long index, const char* suffix) {
  const IndexDigits digits(index);
  const std::size_t suffixLength = std::char_traits<char>::length(suffix);
  std::string name;
  name.reserve(stem.size() + digits.size() + suffixLength);
  name += stem;
  name.append(digits.data(), digits.size());
  name.append(suffix, suffixLength);
  return name;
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
