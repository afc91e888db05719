// The floor of a whole-or-nothing replacement on this system: for each input,
// reads it into a page-aligned block of vantor's size and writes its bytes,
// unconverted, to a file of its own in the output folder, by the calls
// vantor's output folder makes and no others. The file has no name while it
// is written (an unnamed file, else a named temporary made exclusively);
// a free name is then linked to it, a taken one replaced by linking the
// file under a temporary name and renaming that over it; a replaced regular
// file's permissions (and, for root, its owner and group) are kept. The
// folder is opened once. Nothing is converted, looked at or cleaned up after
// an interruption, so no run of vantor that keeps the same promise can be
// faster; the benchmark times vantor's runs over many small files against it.
//
//   replace_floor FOLDER FILE...   writes FOLDER/NAME00.mid for each FILE, NAME its base name
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileio/buffer_pool.h"
#include "fileio/file.h"
#include "text/path_parts.h"
#include "write_all.h"

namespace {

int fail(const std::string& what) {
  std::fprintf(stderr, "replace_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

constexpr std::size_t kFailed = ~std::size_t{0};

// A whole block, less only at the end of the file.
std::size_t readBlock(int fd, const Buffer& block) {
  std::size_t got = 0;
  while (got < block.size()) {
    const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
    if (n < 0) return kFailed;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// The owner and group a file made in the folder gets: the process's, or the
// folder's group where the folder passes its group on.
struct NewOwner {
  uid_t owner;
  gid_t group;
};

bool linkFile(int fd, int folder, const char* name) {
  static bool byDescriptor = true;
  if (byDescriptor) {
    if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
    byDescriptor = false;
  }
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: replace_floor FOLDER FILE...\n");
    return 2;
  }
  const int folder = ::open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat folderInfo;
  if (folder < 0 || fstat(folder, &folderInfo) != 0) return fail(argv[1]);
  const mode_t mask = umask(0);
  umask(mask);
  const bool root = geteuid() == 0;
  const NewOwner made{geteuid(), (folderInfo.st_mode & S_ISGID) ? folderInfo.st_gid : getegid()};
  const Buffer block(FileContext::kDefaultBufferSize);
  const std::string pid = std::to_string(getpid());
  bool unnamedFiles = true;
  unsigned long temporaries = 0;
  for (int i = 2; i < argc; ++i) {
    const int in = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(argv[i]);
    std::size_t got = readBlock(in, block);
    if (got == kFailed) return fail(argv[i]);
    // The name vantor gives the file's first sequence, so that the folder
    // holds entries of the same lengths and its lookups do the same work.
    const std::string name = outputPath("", argv[i], 0);

    struct stat old;
    bool taken = true;
    if (fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(name);
      taken = false;
    }
    const bool regular = taken && S_ISREG(old.st_mode);
    const mode_t permissions = regular ? (old.st_mode & 0777) : 0666;
    std::string temporary;
    int fd = -1;
    if (unnamedFiles) {
      fd = openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, permissions);
      if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(argv[1]);
      unnamedFiles = fd >= 0;
    }
    if (fd < 0) {
      temporary = "floor-" + pid + "-" + std::to_string(temporaries++) + ".tmp";
      fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
      if (fd < 0) return fail(temporary);
    }
    if (regular) {
      if (root && (old.st_uid != made.owner || old.st_gid != made.group)) {
        [[maybe_unused]] const int ignored = fchown(fd, old.st_uid, old.st_gid);
      }
      if ((permissions & mask) != 0) static_cast<void>(fchmod(fd, permissions));
    }
    while (got > 0) {
      if (!writeAll(fd, block.data(), got)) return fail(name);
      if (got < block.size()) break;
      if ((got = readBlock(in, block)) == kFailed) return fail(argv[i]);
    }
    ::close(in);
    if (temporary.empty()) {
      if (!taken) {
        if (!linkFile(fd, folder, name.c_str())) return fail(name);
      } else {
        temporary = "floor-" + pid + "-" + std::to_string(temporaries++) + ".tmp";
        if (!linkFile(fd, folder, temporary.c_str())) return fail(temporary);
      }
    }
    if (::close(fd) != 0) return fail(name);
    if (!temporary.empty() && renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) return fail(name);
  }
  return 0;
}
