#pragma once

// The failure of a File operation. Carries "Class::operation" for the catcher;
// the text is never shown to the user. Holds its own fixed buffer so that
// throwing never needs memory.
class EMyException {
 public:
  explicit EMyException(const char* text);
  const char* what() const { return text_; }

 private:
  char text_[256];
};
