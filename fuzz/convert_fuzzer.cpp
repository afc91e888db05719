// libFuzzer target: arbitrary bytes become an input file for convert, and
// every output it writes is checked against what those bytes call for. Any
// mismatch, thrown failure or sanitizer report is a finding.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "fileio/file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kSignature = {'p', 'Q', 'E', 'S'};
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};
const Bytes kHeaderBlock = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06};
const Bytes kTrackTag = {'M', 'T', 'r', 'k'};
const Bytes kTempoStart = {0x00, 0xFF, 0x51, 0x03};
const Bytes kTimeSignature = {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x0F, 0x00};
const std::size_t kSequenceHeader = 12;  // bytes after a signature that frame the output

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

// One folder for the whole run: the input file, the output folder and the
// captured standard output, all rewritten for each case.
struct Scratch {
  Scratch() {
    // Creating and removing files costs most of a case's time on a disk.
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? "/dev/shm" : fs::temp_directory_path();
    std::string pattern = (base / "vantor-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) finding("no scratch folder");
    dir = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string input() const { return (dir / "in.bin").string(); }
  std::string outDir() const { return (dir / "out" / "").string(); }
  std::string captured() const { return (dir / "stdout").string(); }
  fs::path dir;
};

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Runs convert with standard output sent to a file, and returns what it printed.
std::string convertCapturingOutput(const Scratch& scratch) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int capture = open(scratch.captured().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || capture < 0 || dup2(capture, STDOUT_FILENO) < 0) finding("cannot capture stdout");
  close(capture);
  bool threw = false;
  try {
    File input(scratch.input());
    convert(input, scratch.outDir());
  } catch (...) {
    threw = true;
  }
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  if (threw) finding("convert threw on a readable input and a writable folder");
  const Bytes printed = readFile(scratch.captured());
  return std::string(printed.begin(), printed.end());
}

// Where each sequence header starts: after every signature that convert reads
// itself, which leaves out the header bytes that follow each signature.
std::vector<std::size_t> headerStarts(const Bytes& input) {
  std::vector<std::size_t> starts;
  auto from = input.begin();
  while (true) {
    from = std::search(from, input.end(), kSignature.begin(), kSignature.end());
    if (from == input.end()) return starts;
    from += kSignature.size();
    starts.push_back(from - input.begin());
    from += std::min<std::size_t>(kSequenceHeader, input.end() - from);
  }
}

// The event bytes an output should hold: the input from after its header up
// to limit (the end of the input, or just past the first three bytes of the
// next signature) or to its end of track, with 03 after every FF 51.
Bytes expectedEvents(const Bytes& input, std::size_t header, std::size_t limit) {
  const std::size_t begin = std::min(header + kSequenceHeader, input.size());
  auto end = input.begin() + limit;
  auto ending = std::search(input.begin() + begin, end, kEndOfTrack.begin(), kEndOfTrack.end());
  if (ending != end) end = ending + kEndOfTrack.size();
  Bytes events;
  for (auto at = input.begin() + begin; at != end; ++at) {
    events.push_back(*at);
    if (*at == 0x51 && events.size() >= 2 && events[events.size() - 2] == 0xFF) events.push_back(0x03);
  }
  return events;
}

// n bytes of the input from offset at, zeros past its end.
Bytes headerBytes(const Bytes& input, std::size_t at, std::size_t n) {
  Bytes bytes(n, 0);
  for (std::size_t i = 0; i < n && at + i < input.size(); ++i) bytes[i] = input[at + i];
  return bytes;
}

bool holdsAt(const Bytes& file, std::size_t at, const Bytes& part) {
  return file.size() >= at + part.size() && std::equal(part.begin(), part.end(), file.begin() + at);
}

void checkOutput(const std::string& path, const Bytes& input, std::size_t header, std::size_t limit) {
  const Bytes out = readFile(path);
  if (out.size() < 38) finding(path + ": shorter than the 38-byte prologue");
  if (!holdsAt(out, 0, kHeaderBlock) || !holdsAt(out, 8, headerBytes(input, header, 6)) ||
      !holdsAt(out, 14, kTrackTag))
    finding(path + ": header chunk");
  const std::uint64_t length = (std::uint64_t{out[18]} << 24) | (out[19] << 16) | (out[20] << 8) | out[21];
  if (length != out.size() - 22) finding(path + ": track length is not the file size minus 22");
  if (!holdsAt(out, 22, kTempoStart) || !holdsAt(out, 26, headerBytes(input, header + 6, 4)) ||
      !holdsAt(out, 30, kTimeSignature))
    finding(path + ": track prologue");
  if (Bytes(out.begin() + 38, out.end()) != expectedEvents(input, header, limit))
    finding(path + ": event bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const Bytes input(data, data + size);
  fs::remove_all(scratch.dir / "out");
  fs::create_directory(scratch.dir / "out");
  {
    std::ofstream file(scratch.input(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  const std::string printed = convertCapturingOutput(scratch);

  // One progress line for the input, then one per sequence, each naming a
  // file that is on disk; nothing else is there.
  std::string expected = "convert start " + scratch.input() + "\n";
  const std::vector<std::size_t> starts = headerStarts(input);
  std::set<std::string> named;
  for (std::size_t n = 0; n < starts.size(); ++n) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "in%02zu.mid", n);
    const std::string path = scratch.outDir() + leaf;
    expected += path + "\n";
    named.insert(path);
    // A later signature's first three bytes are copied before it is recognised.
    const std::size_t limit = n + 1 < starts.size() ? starts[n + 1] - 1 : input.size();
    checkOutput(path, input, starts[n], limit);
  }
  if (printed != expected) finding("progress lines:\n" + printed + "expected:\n" + expected);
  std::set<std::string> onDisk;
  for (const auto& entry : fs::directory_iterator(scratch.dir / "out")) onDisk.insert(entry.path().string());
  if (onDisk != named) finding("files on disk differ from the files reported");
  return 0;
}
