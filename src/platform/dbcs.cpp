#include "platform/dbcs.h"

namespace platform {

bool isTrailByte(const std::string& text, std::size_t index, LeadByteTest isLead) {
  // Only a byte after one that may lead can be a trail byte; which it is
  // depends on every character before it.
  if (index == 0 || !mayLead(static_cast<unsigned char>(text[index - 1]))) return false;
  std::size_t i = 0;
  while (i < index) i += characterLength(text, i, isLead);
  return i > index;
}

std::vector<bool> trailByteMask(const std::string& text, LeadByteTest isLead) {
  std::vector<bool> mask(text.size(), false);
  for (std::size_t i = 0; i < text.size(); i += characterLength(text, i, isLead)) {
    if (characterLength(text, i, isLead) == 2) mask[i + 1] = true;
  }
  return mask;
}

}  // namespace platform
