#include "platform/arguments.h"

#include <windows.h>

#include <utility>

#include "platform/no_space.h"
#include "platform/system.h"

namespace platform {

namespace {

// The running program's path, however long it is.
std::string programPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::vector<Argument> commandLineArguments(int, char**) {
  Argument program;
  program.text = withSpace(kNoSpaceForProgramPath, programPath);
  const std::string line = withSpace(kNoSpaceForCopy, [] { return std::string(GetCommandLineA()); });
  std::vector<Argument> args = splitCommandLine(line, isLeadByte);
  withSpace(kNoSpaceForVector, [&] { args.insert(args.begin(), std::move(program)); });
  return args;
}

}  // namespace platform
