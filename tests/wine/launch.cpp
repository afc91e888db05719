// Starts a Windows program with an exact command-line text. Wine builds a
// program's command line from its Unix arguments by quoting each one, so
// text such as "out\" a.seq cannot reach a program any other way.
//     launch.exe program.exe    (the command line in VANTOR_COMMAND_LINE)
// Exits with the program's status, or 125 when it cannot be started.
// Wide throughout: Wine's ANSI environment calls mis-size double-byte text,
// and the program reads its line in the ANSI code page all the same.
//
// Two more variables, each naming a file, serve the cases that need more
// than a start:
//   VANTOR_LAUNCH_HOLD     the program is made but held before it runs; its
//                          process number is written to the file, and it
//                          runs once the caller has removed the file.
//   VANTOR_LAUNCH_CONTROL  once the file exists, the console control event
//                          it holds ("c" for Ctrl-C, "break" for
//                          Ctrl-Break) reaches the program. A program still
//                          running 30 s later is ended, with status 124.
//   VANTOR_LAUNCH_SCREEN   the program's error stream is the screen of the
//                          console Wine makes when its standard input is a
//                          terminal; once the program has ended, the rows
//                          of the screen, blanks at their ends cut, are
//                          written to the file, each with a line end; and
//                          those before a control event to the file's name
//                          with ".event" added.
//   VANTOR_LAUNCH_KEEP_OPEN  the file is held open, not shared for deletion,
//                          from before the program starts until
//                          VANTOR_LAUNCH_KEEP_FOR milliseconds after, as
//                          another process that reads it (a scanner) does;
//                          shared for deletion too when
//                          VANTOR_LAUNCH_KEEP_SHARED is "delete".
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kCannotStart = 125;
constexpr int kWentOn = 124;  // the program did not end after a control event
constexpr SHORT kScreenColumns = 400;
constexpr SHORT kScreenRows = 200;

// The value of an environment variable; empty when it is not set.
std::wstring variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::wstring();
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, &value[0], size));
  return value;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The standard handles must be inheritable to reach the program.
HANDLE inherited(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

// Written whole under another name first, so that the caller never reads
// half of it.
bool writeNumber(const std::wstring& path, DWORD number) {
  const std::wstring part = path + L".part";
  const HANDLE file =
      CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string text = std::to_string(number);
  DWORD written = 0;
  const bool done =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  return CloseHandle(file) && done && MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The launcher lets every control event pass it by.
BOOL WINAPI passOver(DWORD) { return TRUE; }

// Sends the event to every process of the launcher's console, which are the
// launcher and the program. A program in a process group of its own would
// have Ctrl-C disabled, as Windows starts such a group, so it shares the
// launcher's group and the console holds no one else.
//
// Wine (8.0) generates Ctrl-C alone and refuses Ctrl-Break. Then the
// launcher does what the console does to deliver an event: it starts a
// thread in the program at the system's CtrlRoutine, which runs the
// program's handlers and, when none takes the event, the system's default
// one, which ends the program.
bool sendControlEvent(DWORD event, HANDLE program) {
  if (GenerateConsoleCtrlEvent(event, 0)) return true;
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const FARPROC routine = kernel ? GetProcAddress(kernel, "CtrlRoutine") : nullptr;
  if (!routine) return false;
  const auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine));
  const HANDLE thread = CreateRemoteThread(program, nullptr, 0, start,
                                           reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

// Lets the program run once the caller, told its process number, has
// removed the file; false when the number cannot be written.
bool holdUntilRemoved(const std::wstring& hold, const PROCESS_INFORMATION& process) {
  if (!writeNumber(hold, process.dwProcessId)) return false;
  while (exists(hold)) Sleep(10);
  ResumeThread(process.hThread);
  return true;
}

// The event the file names, "c" or "break".
DWORD eventIn(const std::wstring& control) {
  std::string text(16, '\0');
  DWORD got = 0;
  const HANDLE file = CreateFileW(control.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(file);
  }
  text.resize(got);
  return text == "break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
}

// The console's screen buffer, for the program's error stream: shared, so
// that the program can write to it and the launcher read it.
HANDLE consoleScreen() {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, 0, nullptr);
}

// Every row of the screen up to the last one written, as the console shows it.
bool writeScreen(const std::wstring& path, HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  std::string text;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::string line(static_cast<std::size_t>(info.dwSize.X), ' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(screen, &line[0], static_cast<DWORD>(line.size()), COORD{0, row}, &got);
    line.resize(got);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool done =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  return CloseHandle(file) && done;
}

// Once the file exists, sends the event it names and gives the program 30 s
// to end.
void interruptWhenAsked(const std::wstring& control, HANDLE program, const std::wstring& screenFile, HANDLE screen) {
  while (!exists(control)) {
    if (WaitForSingleObject(program, 10) != WAIT_TIMEOUT) return;  // ended already
  }
  if (screen != INVALID_HANDLE_VALUE && !writeScreen(screenFile + L".event", screen)) {
    std::fprintf(stderr, "launch: cannot write the screen's rows (error %lu)\n", GetLastError());
  }
  if (!sendControlEvent(eventIn(control), program)) {
    std::fprintf(stderr, "launch: cannot send the control event (error %lu)\n", GetLastError());
  }
  if (WaitForSingleObject(program, 30000) == WAIT_TIMEOUT) {
    std::fprintf(stderr, "launch: the program went on after the control event\n");
    TerminateProcess(program, kWentOn);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring line = variable(L"VANTOR_COMMAND_LINE");
  if (argc != 2 || line.empty()) {
    std::fprintf(stderr, "usage: launch program.exe, with the command line in VANTOR_COMMAND_LINE\n");
    return kCannotStart;
  }
  const std::wstring hold = variable(L"VANTOR_LAUNCH_HOLD");
  const std::wstring control = variable(L"VANTOR_LAUNCH_CONTROL");
  const std::wstring screenFile = variable(L"VANTOR_LAUNCH_SCREEN");
  const std::wstring keepOpen = variable(L"VANTOR_LAUNCH_KEEP_OPEN");
  const DWORD keptSharing = FILE_SHARE_READ | FILE_SHARE_WRITE |
                            (variable(L"VANTOR_LAUNCH_KEEP_SHARED") == L"delete" ? FILE_SHARE_DELETE : 0);
  const HANDLE kept =
      keepOpen.empty() ? INVALID_HANDLE_VALUE
                       : CreateFileW(keepOpen.c_str(), GENERIC_READ, keptSharing, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!keepOpen.empty() && kept == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "launch: cannot open the file to keep open (error %lu)\n", GetLastError());
    return kCannotStart;
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inherited(STD_INPUT_HANDLE);
  startup.hStdOutput = inherited(STD_OUTPUT_HANDLE);
  startup.hStdError = inherited(STD_ERROR_HANDLE);
  HANDLE screen = INVALID_HANDLE_VALUE;
  if (!screenFile.empty()) {
    // The console Wine makes for a program started on a terminal, whose
    // screen the program's error stream writes to; its other streams stay
    // the launcher's.
    SetConsoleCtrlHandler(passOver, TRUE);
    startup.hStdError = screen = consoleScreen();
    // Rows wide enough that no line wraps; the window stays as it is.
    SetConsoleScreenBufferSize(screen, COORD{kScreenColumns, kScreenRows});
  } else if (!control.empty()) {
    // A console of its own, which the program inherits; its streams stay
    // the launcher's.
    FreeConsole();
    AllocConsole();
    SetConsoleCtrlHandler(passOver, TRUE);
  }
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[1], &line[0], nullptr, nullptr, TRUE, hold.empty() ? 0 : CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "launch: cannot start the program (error %lu)\n", GetLastError());
    return kCannotStart;
  }
  if (!hold.empty() && !holdUntilRemoved(hold, process)) {
    std::fprintf(stderr, "launch: cannot write the process number (error %lu)\n", GetLastError());
    TerminateProcess(process.hProcess, kCannotStart);
  }
  if (!control.empty()) interruptWhenAsked(control, process.hProcess, screenFile, screen);
  if (kept != INVALID_HANDLE_VALUE) {
    WaitForSingleObject(process.hProcess,
                        static_cast<DWORD>(std::wcstoul(variable(L"VANTOR_LAUNCH_KEEP_FOR").c_str(), nullptr, 10)));
    CloseHandle(kept);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  if (screen != INVALID_HANDLE_VALUE && !writeScreen(screenFile, screen)) {
    std::fprintf(stderr, "launch: cannot write the screen's rows (error %lu)\n", GetLastError());
  }
  DWORD status = kCannotStart;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
