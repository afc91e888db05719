// A stream of bytes handed out a span at a time: an input File, or what a
// reader decodes from one (a member of an archive, an inflated file).
#pragma once

#include <cstddef>

// Bytes lent out by their owner: valid until the owner's next operation.
struct ByteSpan {
  const unsigned char* data;
  std::size_t size;
  bool empty() const { return size == 0; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The bytes read ahead and not yet taken, read in first when there are
  // none; empty only at the end of the stream.
  virtual ByteSpan readAhead() = 0;
  // Takes n bytes of readAhead() as read.
  virtual void consume(std::size_t n) = 0;
};
