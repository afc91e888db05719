// Numbers no other process can guess, from the system's random source.
// One implementation per platform: random_posix.cpp, random_win32.cpp.
#pragma once

#include <cstdint>

namespace platform {

// 32 random bits. Where the system's source fails, bits that still differ
// from call to call and from run to run.
std::uint32_t randomNumber();

}  // namespace platform
