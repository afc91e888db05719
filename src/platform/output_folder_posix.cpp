// 64-bit offsets on 32-bit hosts too, as for every file of the run.
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/interrupt.h"
#include "platform/output_folder.h"
#include "platform/posix_portable.h"

namespace platform {

namespace {

// A folder held only to make files in it by name needs no right to read it.
#ifdef O_PATH
constexpr int kFolderAccess = O_PATH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

// The bits the umask takes from a new file's permissions.
mode_t umaskNow() {
  static const mode_t mask = [] {
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  return mask;
}

// The folder of the last output, held open for the next: a run writes all
// its outputs into one folder, which is then opened once and not looked at
// again (a folder removed since shows when a file cannot be made in it:
// OutputFolder::reopen). One thread makes the outputs; users counts the
// OutputFolders that have it now.
struct HeldFolder {
  std::string path;
  int descriptor = -1;
  NewOwner made;  // what a file made there gets, as the folder was when it was opened
  int users = 0;
};
HeldFolder held;

mode_t permissionsFor(const NameInFolder& replaced) {
  return replaced.regular ? static_cast<mode_t>(replaced.permissions) : 0666;
}

// A replaced regular file's owner (for root, as cp keeps it) and its
// permissions, which the umask may have narrowed at the file's creation. A
// failure (a file system that maps root to nobody) leaves the new file as it
// was made: never more open than the file it replaces.
void passOn(int fd, const NameInFolder& replaced, const NewOwner& made) {
  if (!replaced.regular) return;
  static const bool root = geteuid() == 0;
  // A change of owner costs more than knowing the new file's, and the new
  // file mostly has the owner already.
  if (root && (made.owner != replaced.owner || made.group != replaced.group)) {
    [[maybe_unused]] const int ignored =
        fchown(fd, static_cast<uid_t>(replaced.owner), static_cast<gid_t>(replaced.group));
  }
  const mode_t permissions = permissionsFor(replaced);
  if ((permissions & umaskNow()) != 0) static_cast<void>(fchmod(fd, permissions));
}

#ifdef O_TMPFILE
// Links an unnamed file to name in folder: by its descriptor where the
// kernel lets the run (Linux 6.10 on, or with CAP_DAC_READ_SEARCH), else
// through the name /proc gives it.
bool linkUnnamed(FileHandle fd, int folder, const std::string& name, int& error) {
#ifdef AT_EMPTY_PATH
  static bool byDescriptor = true;
  if (byDescriptor) {
    if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
      error = errno;
      return false;
    }
    byDescriptor = false;
  }
#endif
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  error = errno;
  return false;
}
#else
// No file is made without a name here (createUnnamed), so none is linked.
bool linkUnnamed(FileHandle, int, const std::string&, int& error) {
  error = EOPNOTSUPP;
  return false;
}
#endif

}  // namespace

OutputFolder::~OutputFolder() {
  removeTemporary();
  if (descriptor_ < 0) return;
  if (descriptor_ == held.descriptor)
    --held.users;
  else
    ::close(descriptor_);
}

bool OutputFolder::open(const std::string& path, int& error) {
  if (held.descriptor >= 0 && held.path == path) {
    descriptor_ = held.descriptor;
    fromEarlier_ = true;
    made_ = held.made;
    ++held.users;
    return true;
  }
  return openAnew(path, error);
}

bool OutputFolder::reopen(int& error) {
  if (!fromEarlier_) return false;
  const std::string path = held.path;
  fromEarlier_ = false;
  descriptor_ = -1;
  if (--held.users == 0) {  // nobody else writes in it: let go
    ::close(held.descriptor);
    held.descriptor = -1;
    held.path.clear();
  }
  return openAnew(path, error);
}

bool OutputFolder::openAnew(const std::string& path, int& error) {
  struct stat info;
  descriptor_ = ::open(path.empty() ? "." : path.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0 || fstat(descriptor_, &info) != 0) {
    error = errno;
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    return false;
  }
  // What the system gives a file made here: the process's owner, and the
  // folder's group where the folder passes it on.
  static const uid_t owner = geteuid();
  static const gid_t group = getegid();
  made_.owner = owner;
  made_.group = (info.st_mode & S_ISGID) ? info.st_gid : group;
  if (held.users == 0) {  // the folder held before is let go for this one
    if (held.descriptor >= 0) ::close(held.descriptor);
    held.path = path;
    held.descriptor = descriptor_;
    held.made = made_;
    held.users = 1;
  }
  return true;
}

bool OutputFolder::look(const std::string& name, NameInFolder& found, int& error) const {
  found = NameInFolder();
  struct stat info;
  if (fstatat(descriptor_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    error = errno;
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
    return false;
  }
  found.taken = true;
  found.regular = S_ISREG(info.st_mode);
  found.permissions = info.st_mode & 0777;
  found.owner = info.st_uid;
  found.group = info.st_gid;
  return true;
}

FileHandle OutputFolder::createUnnamed(const NameInFolder& replaced, int& error) {
#ifdef O_TMPFILE
  // Named later through /proc, which must be there.
  static const bool nameable = access("/proc/self/fd", X_OK) == 0;
  if (nameable) {
    const int fd = openat(descriptor_, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, permissionsFor(replaced));
    if (fd >= 0) {
      passOn(fd, replaced, made_);
      return fd;
    }
    // Kernels and file systems without such files say so in these ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = errno;
      return kNoFile;
    }
  }
#else
  (void)replaced;
#endif
  error = EOPNOTSUPP;
  return kNoFile;
}

bool OutputFolder::name(FileHandle unnamed, const std::string& name, int& error) {
  return linkUnnamed(unnamed, descriptor_, name, error);
}

bool OutputFolder::remove(const std::string& name) { return removeNow(name.c_str()); }

FileHandle OutputFolder::createTemporary(const std::string& name, const NameInFolder& replaced, int& error) {
  temporary_ = name;  // its memory taken before the file exists
  const TemporaryGuard guard;
  const int fd = openat(descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissionsFor(replaced));
  if (fd < 0) {
    error = errno;
    temporary_.clear();
    return kNoFile;
  }
  watch();
  passOn(fd, replaced, made_);
  return fd;
}

bool OutputFolder::linkTemporary(FileHandle unnamed, const std::string& name, int& error) {
  temporary_ = name;
  const TemporaryGuard guard;
  if (!linkUnnamed(unnamed, descriptor_, name, error)) {
    temporary_.clear();
    return false;
  }
  watch();
  return true;
}

bool OutputFolder::moveTemporary(const std::string& to, int& error) {
  const TemporaryGuard guard;
  if (renameat(descriptor_, temporary_.c_str(), descriptor_, to.c_str()) != 0) {
    error = errno;
    return false;
  }
  letGo();
  return true;
}

bool OutputFolder::removeNow(const char* name) const { return unlinkat(descriptor_, name, 0) == 0; }

}  // namespace platform
