// What the processor running the program does fast or slowly, where a
// choice of the program's depends on it. One implementation for every
// system: processor.cpp.
#pragma once

namespace platform {

// True when the processor copies a block as fast to a place at another
// distance into its 4 KiB page as to one at the same distance. AMD's
// processors copy up to fifteen times slower when the destination stands 1
// to 31 bytes further into its page than the source, as the system's copy
// of a write into its page cache does for bytes that stand further into
// the file than into the memory they come from; Intel's copy such bytes as
// fast as any. False for every other processor: none has been measured.
bool skewedCopiesAreFast();

}  // namespace platform
