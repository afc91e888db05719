// Included by the POSIX files after the system's headers. A build
// configured with VANTOR_PORTABLE_POSIX takes away here what only Linux
// gives them, so that they build and run as on a POSIX system without it,
// each through its fallback.
#pragma once

#ifdef VANTOR_PORTABLE_POSIX
#undef __linux__      // /proc/self/exe
#undef AT_EMPTY_PATH  // linking a file by its descriptor
#undef O_PATH         // a folder held for its names alone
#undef O_TMPFILE      // files without a name
#undef MAP_POPULATE   // a view's pages entered at once
#endif
