// Windows lends no views: inputs are read, as the C runtime's descriptors
// give them.
#include "platform/file_view.h"

namespace platform {

std::size_t viewAlignment() { return 64 * 1024; }

FileView mapView(FileHandle, std::int64_t, std::size_t) { return {}; }

void unmapView(FileView& view) { view = {}; }

bool viewLost() { return false; }

}  // namespace platform
