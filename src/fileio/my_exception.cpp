/*
 * Copies the text into the exception's own buffer, cut after 255 characters.
 */
#include "fileio/my_exception.h"

#include <cstddef>

EMyException::EMyException(const char* text) {
  std::size_t i = 0;
  for (; text[i] != '\0' && i + 1 < sizeof text_; ++i) text_[i] = text[i];
  text_[i] = '\0';
}
