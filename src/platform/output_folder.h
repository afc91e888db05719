// The folder an output is written in, and the one temporary file the output
// has there at a time. Files are made, named, moved and removed in it by
// their names alone: on POSIX the folder is held open, so that the length of
// its path never matters once it is open; on Windows, whose files are reached
// by path, a path made in it that would pass the system's limit is refused
// before anything is created. The files it makes are open on the system's
// own descriptors (platform/file_handle.h).
// One implementation per platform: output_folder_posix.cpp, output_folder_win32.cpp;
// what they share is in output_folder.cpp.
#pragma once

#include <string>

#include "platform/file_handle.h"

namespace platform {

// The owner and group the system gives a file made in a folder.
struct NewOwner {
  unsigned long owner = 0;
  unsigned long group = 0;
};

// What a name in an output folder stands for, a link not followed.
struct NameInFolder {
  bool taken = false;    // a file, a link or anything else but a folder has it
  bool regular = false;  // a regular file: its permissions and owner pass on
  unsigned permissions = 0;
  unsigned long owner = 0;
  unsigned long group = 0;
};

class OutputFolder {
 public:
  OutputFolder() = default;
  // Removes a temporary still held, then lets the folder go.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // path is "" for the current folder, else ends in a separator. False, with
  // error set to the errno value that explains it, when it cannot be opened.
  // On POSIX the folder of the last output is held for the next in it and
  // not looked at again (see reopen()).
  bool open(const std::string& path, int& error);
  // Opens the folder anew by its path when open() gave the one held from an
  // earlier output: that one may have been removed since (and another made
  // under its path), which shows only as a file that cannot be made in it,
  // every name in it looking free. True when it did, so that the look and the
  // file are tried once more; false when the folder was opened for this
  // output already (error untouched) or cannot be opened now (error set).
  bool reopen(int& error);

  // What name stands for now. False, with error set, when no file of that
  // name can be written here: a folder has it (the error opening a folder
  // for writing gives), or the name is too long for the system.
  bool look(const std::string& name, NameInFolder& found, int& error) const;

  // A file open for writing that has no name yet, so that nothing of it is
  // left if the run ends first, with the permissions (and, for root, the
  // owner) of the regular file it is to replace, else those a new file gets.
  // kNoFile with error set on failure; EOPNOTSUPP where the system has no
  // such files. The caller closes it (closeFile).
  FileHandle createUnnamed(const NameInFolder& replaced, int& error);
  // Gives a file from createUnnamed the name, which must be free (EEXIST).
  bool name(FileHandle unnamed, const std::string& name, int& error);
  // Removes a name given by name(), for a file that failed after it; false
  // when the system refuses (an append-only folder).
  bool remove(const std::string& name);

  // The temporary, under a name that must be free (EEXIST): a new file made
  // as createUnnamed makes one, or a file from createUnnamed linked to the
  // name. From then until it is moved or removed, an interruption of the run
  // removes it.
  FileHandle createTemporary(const std::string& name, const NameInFolder& replaced, int& error);
  bool linkTemporary(FileHandle unnamed, const std::string& name, int& error);
  bool holdsTemporary() const { return !temporary_.empty(); }
  // Gives the temporary the name to, replacing whatever has it (a file or a
  // link, never what a link points to) in one step. False on failure, with
  // error set; the temporary is then still held.
  bool moveTemporary(const std::string& to, int& error);
  // Removes the temporary and lets it go; false when the system refused to
  // remove it (an append-only folder), which leaves it there.
  bool removeTemporary();

  // Removes the temporary watched as name at once, taking no memory and
  // making only the calls a POSIX signal handler may make: for an
  // interruption. False when the system refuses.
  bool removeNow(const char* name) const;

 private:
  // Each inside a guard. Starts watching the temporary just made:
  void watch();
  // Stops watching the temporary, moved onto its name, and forgets it:
  void letGo();
  // Removes the temporary, then stops watching it and forgets it; false
  // when it could not be removed:
  bool dropTemporary();

  // POSIX: opens the folder at path by its path, holding it for the next
  // output when no other output has the one held now.
  bool openAnew(const std::string& path, int& error);

  int descriptor_ = -1;       // POSIX: the folder, held open (shared with the next output's in the same folder)
  bool fromEarlier_ = false;  // POSIX: it was held from an earlier output, not opened for this one
  NewOwner made_;             // POSIX: what a file made there gets, as the folder was when it was opened
  std::string path_;          // Windows: the folder's path
  // The temporary while there is one, as the system reaches it: its name in
  // the folder on POSIX, its path on Windows.
  std::string temporary_;
  int watch_ = -1;  // its slot among the watched temporaries
};

}  // namespace platform
