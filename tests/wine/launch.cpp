// Starts a Windows program with an exact command-line text. Wine builds a
// program's command line from its Unix arguments by quoting each one, so
// text such as "out\" a.seq cannot reach a program any other way.
//     launch.exe program.exe    (the command line in VANTOR_COMMAND_LINE)
// Exits with the program's status, or 125 when it cannot be started.
// Wide throughout: Wine's ANSI environment calls mis-size double-byte text,
// and the program reads its line in the ANSI code page all the same.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kCannotStart = 125;

// The standard handles must be inheritable to reach the program.
HANDLE inherited(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* const variable = L"VANTOR_COMMAND_LINE";
  const DWORD size = GetEnvironmentVariableW(variable, nullptr, 0);
  if (argc != 2 || size == 0) {
    std::fprintf(stderr, "usage: launch program.exe, with the command line in VANTOR_COMMAND_LINE\n");
    return kCannotStart;
  }
  std::wstring line(size, L'\0');
  line.resize(GetEnvironmentVariableW(variable, &line[0], size));

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inherited(STD_INPUT_HANDLE);
  startup.hStdOutput = inherited(STD_OUTPUT_HANDLE);
  startup.hStdError = inherited(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[1], &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "launch: cannot start the program (error %lu)\n", GetLastError());
    return kCannotStart;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kCannotStart;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
