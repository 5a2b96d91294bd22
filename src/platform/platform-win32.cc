// Windows twin of platform.h, over the C runtime's low-level file calls.
// Paths arrive as UTF-8 and are opened by their wide names.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace kestrix {
namespace {

// The longest path Windows accepts, in UTF-16 units, with its terminator.
constexpr int kLongestPath = 32768;
// _read and _write take a count of type unsigned int.
constexpr int64_t kLargestTransfer = int64_t{1} << 30;

// A UTF-8 text as UTF-16 in `wide`, or false when it does not fit or is
// not UTF-8.
bool toWide(const char* text, wchar_t* wide, int capacity) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, capacity) > 0;
}

wchar_t widePath[kLongestPath];

// The wide form of `path` in widePath; errno EINVAL when there is none.
const wchar_t* pathToWide(const char* path) {
  if (toWide(path, widePath, kLongestPath)) return widePath;
  errno = EINVAL;
  return nullptr;
}

bool identityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& identity) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &identity) != 0;
}

}  // namespace

char** argumentsInUtf8(int& argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count < 1) return argv;
  // Allocated once for the life of the run; Windows frees it at exit.
  auto** utf8 = new char*[static_cast<size_t>(count) + 1];
  for (int i = 0; i < count; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    utf8[i] = new char[static_cast<size_t>(bytes > 0 ? bytes : 1)];
    utf8[i][0] = '\0';
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8[i], bytes, nullptr, nullptr);
  }
  utf8[count] = nullptr;
  LocalFree(wide);
  argc = count;
  return utf8;
}

int openForReading(const char* path) {
  const wchar_t* wide = pathToWide(path);
  return wide == nullptr ? -1 : _wopen(wide, _O_RDONLY | _O_BINARY);
}

int createForWriting(const char* path) {
  const wchar_t* wide = pathToWide(path);
  return wide == nullptr ? -1 : _wopen(wide, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// Two names of one file have the same volume serial number and file index.
int isSameFile(int fd, const char* path) {
  const wchar_t* wide = pathToWide(path);
  if (wide == nullptr) return 0;
  BY_HANDLE_FILE_INFORMATION opened{};
  BY_HANDLE_FILE_INFORMATION named{};
  // The runtime hands out the descriptor's handle as an integer.
  auto* const handleOfDescriptor = reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
  if (!identityOf(handleOfDescriptor, opened)) return 0;
  // No access asked for: only the file's identity is read. Backup semantics
  // let the call open a directory too.
  HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool known = identityOf(handle, named);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return known && opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                 opened.nFileIndexHigh == named.nFileIndexHigh && opened.nFileIndexLow == named.nFileIndexLow
             ? 1
             : 0;
}

int64_t fileLength(int fd) { return _filelengthi64(fd); }

int64_t readAt(int fd, uint8_t* buffer, int64_t count, int64_t offset) {
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  int64_t done = 0;
  while (done < count) {
    const int64_t piece = count - done < kLargestTransfer ? count - done : kLargestTransfer;
    const int got = _read(fd, buffer + done, static_cast<unsigned int>(piece));
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t writeAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  int64_t done = 0;
  while (done < count) {
    const int64_t piece = count - done < kLargestTransfer ? count - done : kLargestTransfer;
    const int put = _write(fd, buffer + done, static_cast<unsigned int>(piece));
    if (put < 0) return -1;
    if (put == 0) {
      errno = ENOSPC;  // what a write that moves nothing means here
      return -1;
    }
    done += put;
  }
  return done;
}

int64_t copyInKernel(int /*in*/, int64_t /*inOffset*/, int /*out*/, int64_t /*outOffset*/, int64_t /*count*/) {
  errno = ENOSYS;
  return -1;
}

int closeFile(int fd) { return _close(fd); }

const char* errorDescription(int errorNumber) { return std::strerror(errorNumber); }

void adviseLargePages(void* /*buffer*/, int64_t /*bytes*/) {}

void prepareConsole() {}

// A console shows the text in UTF-16, whatever its code page; a file or a
// pipe gets the UTF-8 bytes, with the runtime's CR LF line ends. Errors
// are ignored: a console that cannot be written to is no reason to stop.
void consoleLine(const char* text) {
  static wchar_t wide[kLongestPath];
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0 && toWide(text, wide, kLongestPath)) {
    DWORD written = 0;
    (void)std::fflush(stdout);
    (void)WriteConsoleW(out, wide, static_cast<DWORD>(wcslen(wide)), &written, nullptr);
    (void)WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
    return;
  }
  (void)std::fputs(text, stdout);
  (void)std::fputc('\n', stdout);
  (void)std::fflush(stdout);
}

// _getch reads the console keyboard (not standard input), without echo.
// Without a console there is no key to wait for; the null device would pass
// a test with _isatty, so the console input itself is asked. While it waits,
// the console hands Ctrl-C over as a key instead of ending the process.
void waitForKey() {
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  DWORD saved = 0;
  if (GetConsoleMode(input, &saved) != 0) {
    (void)SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    (void)_getch();
    (void)SetConsoleMode(input, saved);
  }
  CloseHandle(input);
}

}  // namespace kestrix
