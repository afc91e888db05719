// The files a run reads and writes, on the system's own descriptors: the
// program buffers its files itself (File), so the C library's streams would
// add nothing but their calls. Each function that fails sets error to the
// errno value that explains it, for the reason printed.
// One implementation per platform: file_handle_posix.cpp, file_handle_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file: a POSIX file descriptor, or the C runtime's on Windows.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

// Opens path for binary reading, refusing a directory on every platform (so
// that it is reported before anything else is printed for it); kNoFile on
// failure. size is set to what the open learnt of the file, as
// regularFileSize gives it, so that the input's length costs no more calls.
FileHandle openFile(const std::string& path, std::int64_t& size, int& error);

// Up to n bytes, fewer only at the end of the file or on a fault; error is
// set on a fault, else 0.
std::size_t readFile(FileHandle file, unsigned char* into, std::size_t n, int& error);
// True when all n bytes were written.
bool writeFile(FileHandle file, const unsigned char* from, std::size_t n, int& error);
// The first firstN bytes at first, then the secondN at second, in one call
// where the system takes a gathered write; true when all were written.
bool writeFileGathered(FileHandle file, const unsigned char* first, std::size_t firstN, const unsigned char* second,
                       std::size_t secondN, int& error);
// Moves to offset from whence (SEEK_SET, SEEK_CUR, SEEK_END), 64-bit;
// returns the offset reached, or -1.
std::int64_t seekFile(FileHandle file, std::int64_t offset, int whence, int& error);
// The length of the open file when it is a regular file, found without
// moving its offset; -1 for a pipe, FIFO, terminal, device or directory.
std::int64_t regularFileSize(FileHandle file);
// True when the file was closed with nothing lost.
bool closeFile(FileHandle file, int& error);

}  // namespace platform
