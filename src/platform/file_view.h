// Parts of an input lent by the system in place of reads: a view's pages are
// the file's own, so its bytes are never copied into the program. Only
// POSIX systems lend them; on Windows there are none, and inputs are read.
// One implementation per platform: file_view_posix.cpp, file_view_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_handle.h"

namespace platform {

struct FileView {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  bool empty() const { return size == 0; }
};

// What a view's offset is a multiple of.
std::size_t viewAlignment();

// size bytes of file from offset (a multiple of viewAlignment()), all no
// further than the file's end; an empty view when the system lends none.
// One view is lent at a time in a process: another is empty until it is
// given back.
FileView mapView(FileHandle file, std::int64_t offset, std::size_t size);
void unmapView(FileView& view);

// True when bytes of the view lent now were lost after it was made: the
// file was cut short under it. Those bytes read as zeros, where a read
// would have met the file's end, so whatever was made of them since is not
// to be kept.
bool viewLost();

}  // namespace platform
