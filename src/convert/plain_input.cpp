/*
 * Hands a stream's bytes, unchanged and span by span, to one SequenceScan, consuming each span
 * once it is scanned.
 */
#include "convert/plain_input.h"

#include "convert/scan.h"

Verdict isPlainInput(const unsigned char*, std::size_t, bool) { return Verdict::yes; }

void readPlainInput(ByteSource& stream, Scan& scan) {
  SequenceScan sequences(scan);
  for (ByteSpan span = stream.readAhead(); !span.empty(); span = stream.readAhead()) {
    sequences.data(span.data, span.size);
    stream.consume(span.size);
  }
  sequences.finish();
}
