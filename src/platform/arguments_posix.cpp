#include <cstring>
#include <utility>

#include "platform/arguments.h"
#include "platform/no_space.h"

namespace platform {

std::vector<Argument> commandLineArguments(int argc, char** argv) {
  std::vector<Argument> args;
  withSpace(kNoSpaceForVector, [&] { args.reserve(static_cast<std::size_t>(argc)); });
  for (int i = 0; i < argc; ++i) {
    Argument arg;
    arg.text = withSpace(kNoSpaceForArgument, [&] { return std::string(argv[i]); });
    // The shell leaves a pattern alone when it is quoted or matches nothing.
    arg.wildcard = i > 0 && std::strpbrk(argv[i], "*?") != nullptr;
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace platform
