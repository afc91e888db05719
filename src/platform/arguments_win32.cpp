/*
 * Builds the argument list from the process's own command line, with the program's path in front.
 */
#include <windows.h>

#include <utility>

#include "platform/arguments.h"
#include "platform/no_space.h"
#include "platform/system.h"

namespace platform {

std::vector<Argument> commandLineArguments(int, char**) {
  Argument program;
  program.text = withSpace(kNoSpaceForProgramPath, programPath);
  const std::string line = withSpace(kNoSpaceForCopy, [] { return std::string(GetCommandLineA()); });
  std::vector<Argument> args = splitCommandLine(line, isLeadByte);
  // splitCommandLine skips the program's name, so the path, its wildcard flag still false, goes in
  // at index 0.
  withSpace(kNoSpaceForVector, [&] { args.insert(args.begin(), std::move(program)); });
  return args;
}

}  // namespace platform
