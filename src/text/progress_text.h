// The words of the status line shown while a long input is converted, and
// of the summary at the end of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dbcs.h"
#include "platform/system.h"

// A count of bytes for a person: "512 B", "1.5 KiB", "4.0 GiB", one decimal
// from 1 KiB on.
std::string byteCount(std::int64_t bytes);

// How far one input has come.
struct InputProgress {
  std::int64_t scanned = 0;         // bytes taken from the input
  std::int64_t size = -1;           // its length; -1 when not known (a pipe)
  std::int64_t bytesPerSecond = 0;  // since it was opened
  long long sequences = 0;          // outputs of it completed
};

// "name: 1.5 GiB of 4.0 GiB (37%), 850.0 MiB/s, 12 sequences written", or
// without " of ... (...%)" when the size is not known. Fits in width bytes
// and never cuts a figure: where the whole line does not fit it drops the
// rate, then the total size (keeping the percent), then shortens the name
// (keeping its end after "...", cut where a character starts) down to
// "...", and only then the words ("12 written"); last of all it keeps only
// the percent, or the bytes when the size is not known, beside the count.
// From 39 bytes up it always shows the bytes or percent and the count.
std::string statusLine(const std::string& name, const InputProgress& progress, std::size_t width,
                       platform::LeadByteTest isLead = platform::isLeadByte);

// "vantor: 3 inputs converted, 12 sequences written, 1 failed"; failed counts
// the inputs that could not be opened or read and the outputs that could not
// be written. When some outputs took the name of one written earlier in the
// run, "(3 replaced a file of the same name from this run)" follows the
// sequences.
std::string summaryLine(long long converted, long long sequences, long long replaced, long long failed);
