/*
 * Copies a name byte by byte, turning 0x1B into \x1B and leaving bytes from 0x80 up unchanged.
 */
#include "text/shown_name.h"

std::string shownName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : name) {
    // Unsigned, or bytes from 0x80 up could compare as negative, below 0x20.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      shown += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      shown += "\\x";
      shown += kHex[b >> 4];
      shown += kHex[b & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}
