#include "convert/matcher.h"

Matcher::Matcher(const unsigned char* data, std::int32_t size)
    : size(size), data(data), fallback(size, 0) {
  for (std::int32_t i = 1, k = 0; i < size; ++i) {
    while (k > 0 && data[i] != data[k]) k = fallback[k - 1];
    if (data[i] == data[k]) ++k;
    fallback[i] = k;
  }
}

bool Matcher::match(unsigned char byte) {
  while (pos > 0 && byte != data[pos]) pos = fallback[pos - 1];
  if (byte != data[pos]) return false;
  if (++pos < size) return false;
  pos = 0;
  return true;
}
