#pragma once

#include <string>

// A name taken from inside an input, as a reason line shows it: control
// bytes as \xNN and a backslash doubled, so that nothing in it can move the
// terminal's cursor or pass for an escape.
std::string shownName(const std::string& name);
