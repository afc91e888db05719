// Walking a byte string in the system code page, where a lead byte and the
// byte after it form one character. Which bytes lead is told by a
// LeadByteTest, so that tests can use a double-byte rule on any platform.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// True for a byte that starts a double-byte character. A byte below 0x80
// leads in no code page (the ASCII half is single-byte in all of them), so
// it is never asked about: a path in ASCII is walked without a call per byte.
using LeadByteTest = bool (*)(unsigned char);

// True when the byte can be asked about at all: at or above 0x80.
inline bool mayLead(unsigned char byte) { return byte >= 0x80; }

// How many bytes the character at index takes: 2 for a lead byte with a byte
// after it, otherwise 1.
inline std::size_t characterLength(const std::string& text, std::size_t index, LeadByteTest isLead) {
  const auto byte = static_cast<unsigned char>(text[index]);
  return mayLead(byte) && isLead(byte) && index + 1 < text.size() ? 2 : 1;
}

// True when the byte at index is the second byte of a double-byte character,
// so that it never counts as a separator, dot, colon or quote.
bool isTrailByte(const std::string& text, std::size_t index, LeadByteTest isLead);

// The same answer for every byte of text at once.
std::vector<bool> trailByteMask(const std::string& text, LeadByteTest isLead);

}  // namespace platform
