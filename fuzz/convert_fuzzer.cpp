// libFuzzer target: the first byte chooses the File's buffer size, so that
// small inputs put buffer and vector edges inside patterns, and whether the
// rest is wrapped in the sectors of a raw disc image (the second byte then
// chooses their kind). What results becomes an input in memory for convert,
// and every output it writes is checked against what those bytes call for:
// the data a raw image holds, what a gzip file inflates to (by zlib here,
// member after member), or any other input's bytes themselves. Inputs of the
// other kinds of the table (zip and tar archives, compressed images, refused
// formats, a damaged gzip or a container inside one) would need a second
// decoder of each format here; their contents
// are checked against the unpacked by the unit and black-box tests, and here
// only what holds for any input: each output printed is written and framed
// as a MIDI file, nothing else is stored, and a failure is reported, not
// thrown past convert. Any mismatch, other thrown failure or sanitizer report
// is a finding.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/gzip_input.h"
#include "convert/input_kinds.h"
#include "convert/plain_input.h"
#include "convert/raw_image.h"
#include "fileio/file.h"
#include "fileio/my_exception.h"
#include "memory_storage.h"
#include "text/console.h"

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kSignature = {'p', 'Q', 'E', 'S'};
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};
const Bytes kHeaderBlock = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06};
const Bytes kTrackTag = {'M', 'T', 'r', 'k'};
const Bytes kTempoStart = {0x00, 0xFF, 0x51, 0x03};
const Bytes kTimeSignature = {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x0F, 0x00};
const std::size_t kSequenceHeader = 12;  // bytes after a signature that frame the output
// A pack's entry header: id, resolution, tempo, numerator, denominator, size.
const std::size_t kEntryHeader = 13;
const std::size_t kFieldsAt = 2, kFieldsSize = 7, kSizeAt = 9;

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

const char kInput[] = "in.bin";
const char kOutDir[] = "out/";

// The buffer size a leading byte b stands for: its low seven bits + 1, or
// the default for 127.
std::size_t bufferSizeFor(std::uint8_t b) {
  const unsigned size = b & 0x7Fu;
  return size == 0x7F ? FileContext::kDefaultBufferSize : size + 1u;
}
bool wrapsInSectors(std::uint8_t b) { return (b & 0x80u) != 0; }

const Bytes kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
const std::size_t kSector = 2352;
const std::size_t kSubchannelSector = 2448;
const std::size_t kSectorData = 2048;

bool syncAt(const Bytes& bytes, std::size_t at) {
  return bytes.size() >= at + kSync.size() && std::equal(kSync.begin(), kSync.end(), bytes.begin() + at);
}

// payload as a raw image: its 2048-byte pieces (the last padded with zeros)
// in data sectors, every other byte of the image from the payload too. The
// bits of layout: mode 2 form 1 sectors (else mode 1); 2448-byte sectors;
// a form 2, mode 0 or audio sector after each data sector; the upper five,
// times 75, the bytes cut off the end.
Bytes wrapped(const Bytes& payload, std::uint8_t layout) {
  const bool mode2 = (layout & 1) != 0;
  const std::size_t size = (layout & 2) != 0 ? kSubchannelSector : kSector;
  const bool interleaved = (layout & 4) != 0;
  Bytes image;
  image.reserve((payload.size() / kSectorData + 1) * size * (interleaved ? 2 : 1));
  // Made in place, the rest of the sector after its header the data over and over.
  auto addSector = [&](int mode, unsigned char submode, const Bytes& data) {
    const std::size_t start = image.size();
    if (mode >= 0) {
      image.insert(image.end(), kSync.begin(), kSync.end());
      image.insert(image.end(), {0x00, 0x02, 0x00, static_cast<unsigned char>(mode)});
      if (mode == 2) image.insert(image.end(), {0x01, 0x00, submode, 0x00, 0x01, 0x00, submode, 0x00});
    }
    for (std::size_t rest = size - (image.size() - start); rest > 0;) {
      const std::size_t take = std::min(rest, data.size());
      image.insert(image.end(), data.begin(), data.begin() + take);
      rest -= take;
    }
  };
  for (std::size_t at = 0, n = 0; at < payload.size(); at += kSectorData, ++n) {
    Bytes data(payload.begin() + at, payload.begin() + std::min(at + kSectorData, payload.size()));
    data.resize(kSectorData, 0);
    addSector(mode2 ? 2 : 1, 0x08, data);
    if (!interleaved) continue;
    switch (n % 3) {
      case 0: addSector(2, 0x64, data); break;  // form 2
      case 1: addSector(0, 0, data); break;
      default: addSector(-1, 0, data); break;  // audio: no sync
    }
  }
  image.resize(image.size() - std::min<std::size_t>(image.size(), (layout >> 3) * 75u));
  return image;
}

// What convert should see of input: the data of a raw image's data sectors
// (mode 1 from offset 16, mode 2 form 1 from 24; as much as a cut-short
// last sector holds once its header is whole), any other input whole.
bool rawImage(const Bytes& input) {
  return input.size() >= 16 && syncAt(input, 0) && (input[15] == 1 || input[15] == 2);
}
Bytes dataOf(const Bytes& input) {
  if (!rawImage(input)) return input;
  const std::size_t size = !syncAt(input, kSector) && syncAt(input, kSubchannelSector) ? kSubchannelSector : kSector;
  Bytes data;
  for (std::size_t at = 0; at + 16 <= input.size(); at += size) {
    if (!syncAt(input, at)) continue;
    std::size_t begin;
    if (input[at + 15] == 1) {
      begin = at + 16;
    } else if (input[at + 15] == 2 && at + 24 <= input.size() && (input[at + 18] & 0x20) == 0) {
      begin = at + 24;
    } else {
      continue;
    }
    const std::size_t end = std::min(begin + kSectorData, input.size());
    data.insert(data.end(), input.begin() + begin, input.begin() + end);
  }
  return data;
}

bool holdsAt(const Bytes& file, std::size_t at, const Bytes& part) {
  return file.size() >= at + part.size() && std::equal(part.begin(), part.end(), file.begin() + at);
}

// Whether convert reads the n stored bytes as the reference here does: a
// raw image or a plain input.
bool checkedKind(const unsigned char* stored, std::size_t n) {
  const InputKind* kind = kindOf(stored, n, true);
  return kind->read == readRawImage || kind->read == readPlainInput;
}

// What a gzip file inflates to, member after member up to bytes that start
// none; nothing when a member does not inflate whole.
std::optional<Bytes> gunzipped(const Bytes& file) {
  Bytes out;
  std::size_t at = 0;
  z_stream z{};
  if (inflateInit2(&z, MAX_WBITS + 16) != Z_OK) finding("inflateInit2");
  unsigned char piece[16384];
  bool whole = true;
  while (whole) {
    z.next_in = const_cast<unsigned char*>(file.data() + at);
    z.avail_in = static_cast<uInt>(file.size() - at);
    z.next_out = piece;
    z.avail_out = sizeof piece;
    const int status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), piece, z.next_out);
    at = file.size() - z.avail_in;
    if (status == Z_STREAM_END) {
      if (file.size() - at < 2 || file[at] != 0x1F || file[at + 1] != 0x8B) break;
      inflateReset(&z);
    } else if (status != Z_OK) {  // damaged, or cut short (no progress without input)
      whole = false;
    }
  }
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

// The data convert should see of a gzip file, where this target can tell it:
// a whole one that holds no container.
std::optional<Bytes> gzipData(const Bytes& file) {
  if (isGzip(file.data(), file.size(), true) != Verdict::yes) return std::nullopt;
  std::optional<Bytes> inflated = gunzipped(file);
  if (!inflated || kindOf(inflated->data(), inflated->size(), true)->container) return std::nullopt;
  return rawImage(*inflated) ? dataOf(*inflated) : *inflated;
}

// Runs convert on the input in storage with standard output captured, and
// returns what it printed. mayFail: the input may fail as the program's
// failures do (EMyException, its reason reported).
std::string convertCapturingOutput(MemoryStorage& storage, std::size_t bufferSize, bool mayFail) {
  char* printed = nullptr;
  std::size_t printedSize = 0;
  std::FILE* capture = open_memstream(&printed, &printedSize);
  if (!capture) finding("cannot capture standard output");
  bool threw = false;
  {
    Console console(capture, stderr);
    // Kept across executions, as a run keeps its buffers from input to
    // input: else each one maps and unmaps two fresh 128 KiB blocks, which
    // the sanitizer's quarantine makes new pages every time. The small
    // sizes, which change from input to input, have a pool of their own.
    static BufferPool usual;
    static BufferPool small;
    BufferPool& buffers = bufferSize == FileContext::kDefaultBufferSize ? usual : small;
    try {
      File input(kInput, FileContext{storage, console, buffers, bufferSize});
      convert(input, kOutDir);
    } catch (const EMyException&) {
      threw = !mayFail;
    } catch (...) {
      threw = true;
    }
  }
  std::fclose(capture);
  std::string text(printed, printedSize);
  std::free(printed);
  if (threw) finding("convert threw on a readable input and a writable folder");
  return text;
}

// For an input of a kind the reference does not read: each line after the
// first names an output, in index order, written and framed as a MIDI file;
// nothing else is stored.
void checkUncheckedKind(MemoryStorage& storage, const std::string& printed) {
  const std::string start = std::string("convert start ") + kInput + "\n";
  if (printed.compare(0, start.size(), start) != 0) finding("no start line:\n" + printed);
  std::set<std::string> named;  // the input is lent, not stored
  std::size_t at = start.size();
  for (std::size_t n = 0; at < printed.size(); ++n) {
    const std::size_t end = printed.find('\n', at);
    if (end == std::string::npos) finding("progress line without its end");
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "in%02zu.mid", n);
    const std::string path = std::string(kOutDir) + leaf;
    if (printed.substr(at, end - at) != path) finding("progress line " + printed.substr(at, end - at));
    const auto written = storage.files().find(path);
    if (written == storage.files().end()) finding(path + ": not written");
    const Bytes& out = written->second;
    if (out.size() < 38 || !holdsAt(out, 0, kHeaderBlock) || !holdsAt(out, 14, kTrackTag) ||
        !holdsAt(out, 22, kTempoStart) || !holdsAt(out, 30, kTimeSignature))
      finding(path + ": not framed as a MIDI file");
    const std::uint64_t length = (std::uint64_t{out[18]} << 24) | (out[19] << 16) | (out[20] << 8) | out[21];
    if (length != out.size() - 22) finding(path + ": track length is not the file size minus 22");
    named.insert(path);
    at = end + 1;
  }
  for (const auto& file : storage.files()) {
    if (!named.count(file.first)) finding(file.first + ": stored but not reported");
  }
}

// What one output should be framed from and hold.
struct Expected {
  Bytes header;  // the 12 bytes its MIDI header and track prologue take
  Bytes events;
};

// n bytes of the input from offset at, zeros past its end.
Bytes headerBytes(const Bytes& input, std::size_t at, std::size_t n) {
  Bytes bytes(n, 0);
  for (std::size_t i = 0; i < n && at + i < input.size(); ++i) bytes[i] = input[at + i];
  return bytes;
}

std::uint64_t bigEndian(const Bytes& input, std::size_t at, std::size_t n) {
  std::uint64_t value = 0;
  for (unsigned char byte : headerBytes(input, at, n)) value = value << 8 | byte;
  return value;
}

// The track of the input's bytes [begin, end): up to and including its
// first end of track, with 03 after every FF 51.
Bytes track(const Bytes& input, std::size_t begin, std::size_t end) {
  end = std::max(begin, end);
  auto stop = input.begin() + end;
  auto ending = std::search(input.begin() + begin, stop, kEndOfTrack.begin(), kEndOfTrack.end());
  if (ending != stop) stop = ending + kEndOfTrack.size();
  Bytes events;
  events.reserve(static_cast<std::size_t>(stop - (input.begin() + begin)) * 3 / 2);
  for (auto at = input.begin() + begin; at != stop; ++at) {
    events.push_back(*at);
    if (*at == 0x51 && events.size() >= 2 && events[events.size() - 2] == 0xFF) events.push_back(0x03);
  }
  return events;
}

// The header of a pack's entry whose header starts at at: a sequence file's
// version, its fields, and its first data byte (when it has one before limit).
Bytes entryHeader(const Bytes& input, std::size_t at, bool dataByte, std::size_t limit) {
  Bytes header = {0x00, 0x00, 0x00, 0x01};
  for (unsigned char byte : headerBytes(input, at + kFieldsAt, kFieldsSize)) header.push_back(byte);
  const std::size_t first = at + kEntryHeader;
  header.push_back(dataByte && first < limit ? input[first] : 0);
  return header;
}

// The entries of the pack whose first entry's header starts at at, up to
// limit: the place of the byte that completes the next signature, or the
// end of the input. The first is written whatever its end; a later one is
// kept when its id follows, its size and resolution are not 0, and its data
// is whole before limit and ends with FF 2F 00; else the chain is over.
void addPack(const Bytes& input, std::size_t at, std::size_t limit, std::vector<Expected>& outputs) {
  std::uint64_t size = bigEndian(input, at + kSizeAt, 4);
  std::uint64_t data = at + kEntryHeader;
  std::uint64_t end = data + size;
  outputs.push_back(
      {entryHeader(input, at, size > 0, limit),
       size == 0 ? Bytes{}
                 : track(input, std::min<std::uint64_t>(data + 1, limit), std::min<std::uint64_t>(end, limit))});
  const Bytes whole(kEndOfTrack.begin() + 1, kEndOfTrack.end());
  while (end <= limit) {
    const std::uint64_t lastId = bigEndian(input, at, 2);
    at = end;
    if (at + kEntryHeader + 1 > limit) return;
    size = bigEndian(input, at + kSizeAt, 4);
    if (bigEndian(input, at, 2) != lastId + 1 || size == 0 || bigEndian(input, at + 2, 2) == 0) return;
    data = at + kEntryHeader;
    end = data + size;
    if (end > limit || size < whole.size() || !std::equal(whole.begin(), whole.end(), input.begin() + (end - 3)))
      return;
    outputs.push_back({entryHeader(input, at, true, limit), track(input, data + 1, end)});
  }
}

// What convert should write of the input, in order. Each signature it reads
// is followed by 12 header bytes it does not search; every other byte is
// searched, so the next signature is the first after them. After 00 00 that
// does not go on 00 01 the signature starts a pack; its first 12 bytes are
// the version and the first entry's fields.
std::vector<Expected> expectedOutputs(const Bytes& input) {
  std::vector<std::size_t> starts;  // just after each signature
  for (auto from = input.begin();;) {
    from = std::search(from, input.end(), kSignature.begin(), kSignature.end());
    if (from == input.end()) break;
    from += kSignature.size();
    starts.push_back(from - input.begin());
    from += std::min<std::size_t>(kSequenceHeader, input.end() - from);
  }
  std::vector<Expected> outputs;
  for (std::size_t n = 0; n < starts.size(); ++n) {
    const std::size_t at = starts[n];
    // A later signature's first three bytes are copied before it is recognised.
    const std::size_t limit = n + 1 < starts.size() ? starts[n + 1] - 1 : input.size();
    if (at + 4 <= input.size() && input[at] == 0 && input[at + 1] == 0 && !(input[at + 2] == 0 && input[at + 3] == 1)) {
      addPack(input, at + 2, limit, outputs);
    } else {
      outputs.push_back(
          {headerBytes(input, at, kSequenceHeader), track(input, std::min(at + kSequenceHeader, input.size()), limit)});
    }
  }
  return outputs;
}

void checkOutput(const std::string& path, const Bytes& out, const Expected& expected) {
  if (out.size() < 38) finding(path + ": shorter than the 38-byte prologue");
  const Bytes& header = expected.header;
  if (!holdsAt(out, 0, kHeaderBlock) || !holdsAt(out, 8, Bytes(header.begin(), header.begin() + 6)) ||
      !holdsAt(out, 14, kTrackTag))
    finding(path + ": header chunk");
  const std::uint64_t length = (std::uint64_t{out[18]} << 24) | (out[19] << 16) | (out[20] << 8) | out[21];
  if (length != out.size() - 22) finding(path + ": track length is not the file size minus 22");
  if (!holdsAt(out, 22, kTempoStart) || !holdsAt(out, 26, Bytes(header.begin() + 6, header.begin() + 10)) ||
      !holdsAt(out, 30, kTimeSignature))
    finding(path + ": track prologue");
  const Bytes& events = expected.events;
  if (out.size() - 38 != events.size() || !std::equal(events.begin(), events.end(), out.begin() + 38))
    finding(path + ": event bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t bufferSize = bufferSizeFor(data[0]);
  MemoryStorage storage;
  // The input is read where it lies, with no copy; the checks take the
  // data it holds (any input may start as a raw image does).
  Bytes image;
  Bytes input;
  if (wrapsInSectors(data[0])) {
    if (size < 2) return 0;
    image = wrapped(Bytes(data + 2, data + size), data[1]);
    storage.lend(kInput, image.data(), image.size());
    input = rawImage(image) ? dataOf(image) : image;
  } else {
    storage.lend(kInput, data + 1, size - 1);
    input.assign(data + 1, data + size);
    if (rawImage(input)) input = dataOf(input);
  }
  const bool wrapped = wrapsInSectors(data[0]);
  std::optional<Bytes> inflated;
  if (!wrapped && (inflated = gzipData(input))) {
    input = *inflated;
  } else if (!checkedKind(wrapped ? image.data() : data + 1, wrapped ? image.size() : size - 1)) {
    // It may fail, damaged, as the program's failures do.
    checkUncheckedKind(storage, convertCapturingOutput(storage, bufferSize, true));
    return 0;
  }

  const std::string printed = convertCapturingOutput(storage, bufferSize, false);

  // One progress line for the input, then one per output, each naming a
  // file that was written; nothing else is there.
  std::string expected = std::string("convert start ") + kInput + "\n";
  const std::vector<Expected> outputs = expectedOutputs(input);
  std::set<std::string> named;  // the input is lent, not stored
  for (std::size_t n = 0; n < outputs.size(); ++n) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "in%02zu.mid", n);
    const std::string path = std::string(kOutDir) + leaf;
    expected += path + "\n";
    named.insert(path);
    const auto written = storage.files().find(path);
    if (written == storage.files().end()) finding(path + ": not written");
    checkOutput(path, written->second, outputs[n]);
  }
  if (printed != expected) finding("progress lines:\n" + printed + "expected:\n" + expected);
  std::set<std::string> stored;
  for (const auto& file : storage.files()) stored.insert(file.first);
  if (stored != named) finding("files stored differ from the files reported");
  return 0;
}
