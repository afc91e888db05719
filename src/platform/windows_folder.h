// Where the folder part of a Windows path ends. Pure text, so that it is
// built and tested on every platform, with any double-byte rule.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dbcs.h"

namespace platform {

// How much of path names its folder, separator included ("out\" of
// "out\a.mid", "C:" of "C:a.mid"; 0 for a name alone). '\' and '/' separate,
// unless isLead makes the byte the second of a double-byte character.
std::size_t windowsFolderLength(const std::string& path, LeadByteTest isLead);

}  // namespace platform
