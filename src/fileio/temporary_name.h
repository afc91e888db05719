// The name an output has in its folder until it is complete, where it cannot
// be written without one: "vantor-<process>-<random>.tmp", so that README's
// pattern for what a killed run leaves, vantor-*.tmp, finds every one.
#pragma once

#include <cstdint>
#include <string>

// Where the random part of a name comes from. The system's random source, so
// that neither a stale file of an earlier run with the same process number
// nor anyone else can foresee and take the names a run tries; tests that must
// know them give a source of their own.
using RandomSource = std::uint32_t (*)();

// The name with this process's number and random (8 hex digits).
std::string temporaryName(std::uint32_t random);
