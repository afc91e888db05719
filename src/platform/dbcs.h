// Walking a byte string in the system code page, where a lead byte and the
// byte after it form one character. Which bytes lead is told by a
// LeadByteTest, so that tests can use a double-byte rule on any platform.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

using LeadByteTest = bool (*)(unsigned char);

// How many bytes the character at index takes: 2 for a lead byte with a byte
// after it, otherwise 1.
inline std::size_t characterLength(const std::string& text, std::size_t index, LeadByteTest isLead) {
  return isLead(static_cast<unsigned char>(text[index])) && index + 1 < text.size() ? 2 : 1;
}

// True when the byte at index is the second byte of a double-byte character,
// so that it never counts as a separator, dot, colon or quote.
bool isTrailByte(const std::string& text, std::size_t index, LeadByteTest isLead);

// The same answer for every byte of text at once.
std::vector<bool> trailByteMask(const std::string& text, LeadByteTest isLead);

}  // namespace platform
