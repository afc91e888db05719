// Reads the version resource of a Windows program as the Properties dialog
// does, and checks its fields:
//     version_info program.exe Name=value... [FixedVersion=a.b.c.d]
// Prints each field it found; the status is 1 when any differs or is missing.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The string field of the U.S. English, Unicode table; "" when missing.
std::string field(const std::vector<char>& info, const std::string& name) {
  void* value = nullptr;
  UINT length = 0;
  const std::string path = "\\StringFileInfo\\040904B0\\" + name;
  if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0) return "";
  return std::string(static_cast<const char*>(value), length - 1);
}

std::string fixedVersion(const std::vector<char>& info) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return "";
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: version_info program.exe Name=value...\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    std::printf("%s: no version resource\n", argv[1]);
    return 1;
  }
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, info.data())) {
    std::printf("%s: the version resource cannot be read\n", argv[1]);
    return 1;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string expected = argv[i];
    const std::string name = expected.substr(0, expected.find('='));
    const std::string want = expected.substr(name.size() + 1);
    const std::string found = name == "FixedVersion" ? fixedVersion(info) : field(info, name);
    std::printf("%s=%s%s\n", name.c_str(), found.c_str(), found == want ? "" : ("  (expected " + want + ")").c_str());
    if (found != want) status = 1;
  }
  return status;
}
