/*
 * Decodes on demand: readAhead refills the buffer only once consume has used up the last load, and
 * fill runs the inflater until it yields bytes, ends or fails, so an empty span means the end or a
 * failure.
 */
#include "convert/inflated_stream.h"

#include <utility>

InflatedStream::InflatedStream(ByteSource& compressed, codec::Inflater::Framing framing, BufferPool& buffers,
                               std::size_t bufferSize)
    : compressed_(compressed), inflater_(framing), buffers_(buffers), buffer_(buffers.take(bufferSize)) {
  next_ = end_ = buffer_.data();
}

InflatedStream::~InflatedStream() { buffers_.give(std::move(buffer_)); }

ByteSpan InflatedStream::readAhead() {
  if (next_ == end_ && !ended_ && failure_.empty()) fill();
  return {next_, static_cast<std::size_t>(end_ - next_)};
}

// Keeps the pointer, not a copy: the lead bytes must stay valid until fill has used them. A
// failure is not cleared here, so a failed stream stays failed.
void InflatedStream::restart(const unsigned char* lead, std::size_t n) {
  inflater_.reset();
  ended_ = false;
  lead_ = lead;
  leadSize_ = n;
}

void InflatedStream::fill() {
  unsigned char* const out = buffer_.data();
  std::size_t written = 0;
  while (written == 0) {
    const bool fromLead = leadSize_ != 0;
    const ByteSpan in = fromLead ? ByteSpan{lead_, leadSize_} : compressed_.readAhead();
    const codec::Inflater::Step step = inflater_.inflate(in.data, in.size, out, buffer_.size());
    if (fromLead) {
      lead_ += step.used;
      leadSize_ -= step.used;
    } else {
      compressed_.consume(step.used);
    }
    written = step.written;
    if (step.status == codec::Inflater::Status::ended) {
      ended_ = true;
      break;
    }
    if (step.status == codec::Inflater::Status::damaged) {
      failure_ = inflater_.reason();  // told once what was decoded before the damage is taken
      break;
    }
    // Empty input alone is no failure, as the inflater may still hold output that did not fit the
    // buffer before.
    if (in.empty() && written == 0) {
      failure_ = "cut short";
      break;
    }
  }
  next_ = out;
  end_ = out + written;
}
