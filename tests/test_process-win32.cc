// Running the program under test on Windows: CreateProcessW with no
// console, standard input from NUL and standard output through a pipe.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_files.h"

namespace kestrix::test {
namespace {

std::wstring wide(const std::string& utf8) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring text(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), count);
  text.resize(static_cast<size_t>(count > 0 ? count - 1 : 0));
  return text;
}

// One argument as the runtime's command-line parser will read it back:
// quoted, with backslashes doubled before a quote.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// A cross build names the program by its path on the build machine; under
// Wine the Unix root is drive Z:.
std::wstring programPath(const std::string& program) {
  std::string path = program;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return wide(path);
}

RunResult startOnce(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                    const RunOptions& options);

}  // namespace

// Both programs print before anything else they do. A run that ends with a
// failing status and not a byte on standard output or error never reached
// the program's main: under Wine that happens now and then to a process
// started from a busy suite. Such a start, and only such a start, is made
// once more, and said so on the test's standard error.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const RunOptions& options) {
  RunResult result = startOnce(program, arguments, directory, options);
  const bool neverStarted = result.exitStatus != 0 && result.lines.empty() && result.standardError.empty() &&
                            options.standardOutputFile.empty();
  if (!neverStarted) return result;
  std::fprintf(stderr, "runProgram: %s ended with status %d before printing anything; started once more\n",
               program.c_str(), result.exitStatus);
  return startOnce(program, arguments, directory, options);
}

namespace {

RunResult startOnce(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                    const RunOptions& options) {
  if (!options.user.empty() || options.fileSizeLimit >= 0 || options.addressSpaceLimit >= 0 ||
      options.openFileLimit >= 0 || options.standardInput >= 0 || options.closeStandardInputAndOutput) {
    std::abort();  // POSIX only
  }
  const std::wstring path = programPath(program);
  std::wstring line;
  appendQuoted(line, path);
  for (const auto& argument : arguments) {
    line += L' ';
    appendQuoted(line, wide(argument));
  }

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) std::abort();
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  const auto errorPath =
      std::filesystem::temp_directory_path() /
      ("kestrix-stderr-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
  HANDLE error = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null == INVALID_HANDLE_VALUE || error == INVALID_HANDLE_VALUE) std::abort();
  HANDLE console = writeEnd;
  if (!options.standardOutputFile.empty()) {
    console = CreateFileW(nativePath(options.standardOutputFile).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (console == INVALID_HANDLE_VALUE) std::abort();
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = console;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  const std::wstring workingDirectory = nativePath(directory).wstring();
  // DETACHED_PROCESS: no console, so that key waits return at once.
  const BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                      workingDirectory.c_str(), &startup, &process);
  CloseHandle(writeEnd);
  if (console != writeEnd) CloseHandle(console);
  CloseHandle(null);
  CloseHandle(error);
  RunResult result;
  if (started == 0) {
    CloseHandle(readEnd);
    return result;
  }
  std::string output;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0) output.append(chunk, got);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.exitStatus = static_cast<int>(status);
  result.lines = splitLines(output);
  if (!options.standardOutputFile.empty()) {
    std::ifstream written(nativePath(options.standardOutputFile), std::ios::binary);
    result.lines = splitLines(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()));
  }
  std::ifstream errorText(errorPath, std::ios::binary);
  result.standardError.assign(std::istreambuf_iterator<char>(errorText), std::istreambuf_iterator<char>());
  errorText.close();
  std::error_code ignored;
  std::filesystem::remove(errorPath, ignored);
  return result;
}

}  // namespace

int silenceStandardOutput() {
  std::fflush(stdout);
  const int saved = _dup(1);
  const int null = _open("NUL", _O_WRONLY);
  _dup2(null, 1);
  _close(null);
  return saved;
}

void restoreStandardOutput(int saved) {
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
}

}  // namespace kestrix::test
