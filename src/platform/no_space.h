// Running out of memory while the argument list is being built: the run ends
// with status 1 and the message, before any input is touched.
#pragma once

#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace platform {

// The messages, one for each kind of memory the argument list needs.
constexpr const char kNoSpaceForCopy[] = "No space for copy of command line";
constexpr const char kNoSpaceForVector[] = "No space for command line argument vector";
constexpr const char kNoSpaceForArgument[] = "No space for command line argument";
constexpr const char kNoSpaceForProgramPath[] = "Out of memory in _setargv0";

// Thrown instead of std::bad_alloc while the argument list is built; what()
// is one of the messages above. Holds no memory of its own, so it cannot fail.
class ENoSpace : public std::exception {
 public:
  explicit ENoSpace(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

// Runs make(); a failure to obtain memory in it becomes ENoSpace(message).
template <class F>
auto withSpace(const char* message, F&& make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    throw ENoSpace(message);
  }
}

// Appends the argument made by make() to out: making it runs short of memory
// for an argument, listing it for the argument vector.
template <class T, class F>
void appendArgument(std::vector<T>& out, F&& make) {
  T made = withSpace(kNoSpaceForArgument, make);
  withSpace(kNoSpaceForVector, [&] { out.push_back(std::move(made)); });
}

}  // namespace platform
