// Windows twin of platform.h, over the C runtime's low-level file calls.
// Paths arrive as UTF-8 and are opened by their wide names.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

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

// The runtime hands out a descriptor's handle as an integer.
HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

// What tells one file from every other: the volume's serial number and the
// file's id. The 128-bit id of FileIdInfo is unique on every file system,
// ReFS included, where the 64-bit file index is not; a file system that does
// not give it is asked for the file index.
struct FileIdentity {
  ULONGLONG volume = 0;
  BYTE id[16] = {};
};

bool identityOf(HANDLE handle, FileIdentity& identity) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  FILE_ID_INFO full{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &full, sizeof full) != 0) {
    identity.volume = full.VolumeSerialNumber;
    std::memcpy(identity.id, full.FileId.Identifier, sizeof identity.id);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) return false;
  identity.volume = information.dwVolumeSerialNumber;
  std::memcpy(identity.id, &information.nFileIndexLow, sizeof information.nFileIndexLow);
  std::memcpy(identity.id + 4, &information.nFileIndexHigh, sizeof information.nFileIndexHigh);
  return true;
}

bool sameIdentity(const FileIdentity& first, const FileIdentity& second) {
  return first.volume == second.volume && std::memcmp(first.id, second.id, sizeof first.id) == 0;
}

// The identity of the file that `path` names, read without access rights;
// backup semantics let the call open a directory too.
bool identityOfPath(const char* path, FileIdentity& identity) {
  const wchar_t* wide = pathToWide(path);
  if (wide == nullptr) return false;
  HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool known = identityOf(handle, identity);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return known;
}

bool isDiskFile(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) != 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Standard output's identity, when it is a file on disk.
bool consoleFileIdentity(FileIdentity& identity) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return isDiskFile(out) && identityOf(out, identity);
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

// Each name with * or ? gives the files of its folder that match it, in the
// order the system lists them, each with the name's folder in front.
char** namesWithWildcardsExpanded(int& count, char** names) {
  // Kept for the life of the run, as the names are.
  static std::vector<std::string> expanded;
  static std::vector<char*> pointers;
  for (int i = 0; i < count; ++i) {
    const std::string name = names[i];
    const bool pattern = name.find_first_of("*?") != std::string::npos;
    WIN32_FIND_DATAW found{};
    HANDLE search =
        pattern ? FindFirstFileW(pathToWide(names[i]) != nullptr ? widePath : L"", &found) : INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE) {
      expanded.push_back(name);
      continue;
    }
    const size_t slash = name.find_last_of("/\\:");
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
      if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, utf8.data(), bytes, nullptr, nullptr);
      utf8.resize(std::strlen(utf8.c_str()));
      expanded.push_back(folder + utf8);
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
  }
  pointers.resize(expanded.size());
  std::transform(expanded.begin(), expanded.end(), pointers.begin(), [](std::string& each) { return each.data(); });
  pointers.push_back(nullptr);
  count = static_cast<int>(expanded.size());
  return pointers.data();
}

// Without write sharing, so that no other program can open the input for
// writing while it is read; where one has it open for writing already, the
// open shares writing after all, and the input's state is all there is.
int openForReading(const char* path) {
  const wchar_t* wide = pathToWide(path);
  if (wide == nullptr) return -1;
  constexpr int kFlags = _O_RDONLY | _O_BINARY | _O_SEQUENTIAL;
  int fd = -1;
  if (_wsopen_s(&fd, wide, kFlags, _SH_DENYWR, 0) == 0) return fd;
  if (errno != EACCES) return -1;
  return _wsopen_s(&fd, wide, kFlags, _SH_DENYNO, 0) == 0 ? fd : -1;
}

// The open above is the hold: there is nothing more to ask or let go.
bool holdOffWriters(int /*fd*/) { return false; }
bool writerCameWhileHeldOff(int /*fd*/) { return false; }

int openForWriting(const char* path) {
  const wchar_t* wide = pathToWide(path);
  return wide == nullptr ? -1 : _wopen(wide, _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int truncateToEmpty(int fd) {
  if (!isDiskFile(handleOf(fd))) return 0;
  const errno_t failure = _chsize_s(fd, 0);
  if (failure == 0) return 0;
  errno = failure;
  return -1;
}

int isSameFile(int fd, const char* path) {
  FileIdentity opened;
  FileIdentity named;
  return identityOf(handleOf(fd), opened) && identityOfPath(path, named) && sameIdentity(opened, named) ? 1 : 0;
}

int isSameOpenFile(int first, int second) {
  FileIdentity one;
  FileIdentity other;
  return identityOf(handleOf(first), one) && identityOf(handleOf(second), other) && sameIdentity(one, other) ? 1 : 0;
}

int namesConsoleFile(const char* path) {
  FileIdentity console;
  FileIdentity named;
  return consoleFileIdentity(console) && identityOfPath(path, named) && sameIdentity(console, named) ? 1 : 0;
}

int isConsoleFile(int fd) {
  FileIdentity console;
  FileIdentity opened;
  return consoleFileIdentity(console) && identityOf(handleOf(fd), opened) && sameIdentity(console, opened) ? 1 : 0;
}

int fileStateOf(int fd, FileState& state) {
  HANDLE handle = handleOf(fd);
  FileIdentity identity;
  FILE_BASIC_INFO times{};
  LARGE_INTEGER length{};
  if (!identityOf(handle, identity) || GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) == 0 ||
      GetFileSizeEx(handle, &length) == 0) {
    errno = EBADF;
    return -1;
  }
  // The id's two halves folded into one number: equal ids give equal numbers.
  uint64_t low = 0;
  uint64_t high = 0;
  std::memcpy(&low, identity.id, sizeof low);
  std::memcpy(&high, identity.id + sizeof low, sizeof high);
  state.device = identity.volume;
  state.fileNumber = low ^ high;
  state.length = length.QuadPart;
  // Steps of 100 ns from 1601, as nanoseconds from 1970.
  constexpr int64_t kFrom1601To1970 = 116444736000000000;
  state.modified = (times.LastWriteTime.QuadPart - kFrom1601To1970) * 100;
  state.changed = (times.ChangeTime.QuadPart - kFrom1601To1970) * 100;
  return 0;
}

int isRegularFile(int fd) { return isDiskFile(handleOf(fd)) ? 1 : 0; }

int64_t fileLength(int fd) { return _filelengthi64(fd); }

// At its offset, without moving the descriptor's position: threads read the
// input side by side, and a seek then a read could be split by another's.
int64_t readAt(int fd, uint8_t* buffer, int64_t count, int64_t offset) {
  HANDLE file = handleOf(fd);
  int64_t done = 0;
  while (done < count) {
    const int64_t piece = count - done < kLargestTransfer ? count - done : kLargestTransfer;
    OVERLAPPED at{};
    const auto position = static_cast<uint64_t>(offset + done);
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (ReadFile(file, buffer + done, static_cast<DWORD>(piece), &got, &at) == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      errno = error == ERROR_ACCESS_DENIED ? EACCES : error == ERROR_INVALID_HANDLE ? EBADF : EIO;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

namespace {

// The output that Ctrl+C, Ctrl+Break or the console window's closing
// empties, and the lock that each write to it holds: the console's handler
// runs on a thread of its own and takes the lock for good, so that no
// write lands after the output was emptied.
HANDLE outputToEmpty = INVALID_HANDLE_VALUE;
SRWLOCK writing = SRWLOCK_INIT;

int64_t writeAtUnlocked(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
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

}  // namespace

// The handler empties the output through a handle of its own, which stays
// valid while the run closes its descriptor.
void emptyOnEnding(int fd) {
  HANDLE own = INVALID_HANDLE_VALUE;
  if (fd >= 0) {
    HANDLE process = GetCurrentProcess();
    if (DuplicateHandle(process, handleOf(fd), process, &own, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
      own = INVALID_HANDLE_VALUE;
    }
  }
  AcquireSRWLockExclusive(&writing);
  HANDLE previous = outputToEmpty;
  outputToEmpty = own;
  ReleaseSRWLockExclusive(&writing);
  if (previous != INVALID_HANDLE_VALUE) CloseHandle(previous);
}

int emptyKeptOutput() {
  AcquireSRWLockExclusive(&writing);
  int result = 0;
  if (outputToEmpty != INVALID_HANDLE_VALUE) {
    const LARGE_INTEGER start{};
    if (SetFilePointerEx(outputToEmpty, start, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(outputToEmpty) == 0) {
      errno = EIO;
      result = -1;
    }
  }
  ReleaseSRWLockExclusive(&writing);
  return result;
}

int64_t writeAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
  AcquireSRWLockExclusive(&writing);
  const int64_t written = writeAtUnlocked(fd, buffer, count, offset);
  ReleaseSRWLockExclusive(&writing);
  return written;
}

// Row by row, under one hold of the lock: Windows gathers writes only
// into files opened without buffering.
int64_t writeRowsAt(int fd, const uint8_t* rows, int64_t rowBytes, int64_t stride, int64_t count, int64_t offset) {
  AcquireSRWLockExclusive(&writing);
  int64_t written = 0;
  for (int64_t r = 0; r < count; ++r) {
    if (writeAtUnlocked(fd, rows + r * stride, rowBytes, offset + r * rowBytes) != rowBytes) {
      written = -1;
      break;
    }
    written += rowBytes;
  }
  ReleaseSRWLockExclusive(&writing);
  return written;
}

int64_t copyInKernel(int /*in*/, int64_t /*inOffset*/, int /*out*/, int64_t /*outOffset*/, int64_t /*count*/) {
  errno = ENOSYS;
  return -1;
}

// The input is opened for sequential scanning, which reads ahead of forward
// reads; there is no hint for a given range.
void adviseWillRead(int /*fd*/, int64_t /*offset*/, int64_t /*count*/) {}

int pageCacheHolds(int /*fd*/, int64_t /*offset*/, int64_t /*count*/) { return -1; }
// NTFS and FAT write zeros from the end of the data written so far up to a
// write past it.
bool keepsHoles(int /*fd*/) { return false; }
int closeFile(int fd) { return _close(fd); }

// The processors of the process's affinity mask.
int processorsForThreads() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

int reopenForReading(int /*fd*/) { return -1; }

namespace {

DWORD WINAPI runThread(void* record) {
  auto* started = static_cast<Thread*>(record);
  started->work(started->argument);
  return 0;
}

}  // namespace

// Small stacks, as on POSIX: a reader needs a few kilobytes.
bool startThread(Thread& thread, void (*work)(void*), void* argument) {
  thread.work = work;
  thread.argument = argument;
  constexpr SIZE_T kStack = SIZE_T{256} * 1024;
  HANDLE handle = CreateThread(nullptr, kStack, runThread, &thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) return false;
  thread.handle = reinterpret_cast<uintptr_t>(handle);
  return true;
}

void joinThread(Thread& thread) {
  // The handle that startThread stored as an integer.
  auto* handle = reinterpret_cast<HANDLE>(thread.handle);  // NOLINT(performance-no-int-to-ptr)
  (void)WaitForSingleObject(handle, INFINITE);
  (void)CloseHandle(handle);
}

struct Monitor {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE wakeUp = CONDITION_VARIABLE_INIT;
};

Monitor* createMonitor() { return new (std::nothrow) Monitor; }
void destroyMonitor(Monitor* monitor) { delete monitor; }
void enterMonitor(Monitor* monitor) { AcquireSRWLockExclusive(&monitor->lock); }
void leaveMonitor(Monitor* monitor) { ReleaseSRWLockExclusive(&monitor->lock); }
void waitInMonitor(Monitor* monitor) { (void)SleepConditionVariableSRW(&monitor->wakeUp, &monitor->lock, INFINITE, 0); }
void wakeAllInMonitor(Monitor* monitor) { WakeAllConditionVariable(&monitor->wakeUp); }

// The processes on the console: this one alone when the console was made
// for it.
bool consoleIsItsOwn() {
  DWORD processes[2] = {};
  return GetConsoleProcessList(processes, 2) == 1;
}

CommandLineQuoting commandLineQuoting() { return CommandLineQuoting::kWindows; }

const char* errorDescription(int errorNumber) { return std::strerror(errorNumber); }

namespace {
BOOL WINAPI endOnConsoleEvent(DWORD event);
}  // namespace

// A standard descriptor without a handle (a program started with none)
// gets the null device, so that no file of the run takes its number. The
// console's events that end the process empty the output first.
void prepareProcess() {
  (void)SetConsoleCtrlHandler(endOnConsoleEvent, TRUE);
  for (int standard = 0; standard <= 2; ++standard) {
    const intptr_t handle = _get_osfhandle(standard);
    if (handle != -1 && handle != -2) continue;
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    if (null < 0) continue;
    if (null != standard) {
      (void)_dup2(null, standard);
      (void)_close(null);
    }
  }
}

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

namespace {

// The console input of the key wait under way and its mode before it, for
// the console's events that end the process.
HANDLE waitingConsole = INVALID_HANDLE_VALUE;
DWORD modeBeforeWait = 0;

// Ctrl+C, Ctrl+Break, the console window's closing, a logoff or a shutdown:
// the console's settings go back, the output of the run is emptied, and
// the default handler then ends the process as it would have. A console
// that ignores Ctrl+C (as a program started in a new process group has it)
// never calls this for it.
BOOL WINAPI endOnConsoleEvent(DWORD /*event*/) {
  if (waitingConsole != INVALID_HANDLE_VALUE) (void)SetConsoleMode(waitingConsole, modeBeforeWait);
  AcquireSRWLockExclusive(&writing);  // held until the process ends
  if (outputToEmpty != INVALID_HANDLE_VALUE) {
    const LARGE_INTEGER start{};
    if (SetFilePointerEx(outputToEmpty, start, nullptr, FILE_BEGIN) != 0) (void)SetEndOfFile(outputToEmpty);
  }
  return FALSE;
}

}  // namespace

// _getch reads the console keyboard (not standard input), without echo.
// Without a console there is no key to wait for; the null device would pass
// a test with _isatty, so the console input itself is asked. While it waits,
// the console hands Ctrl-C over as a key instead of ending the process. An
// arrow or function key comes as two codes, the first 0 or 0xE0; both are
// read, and whatever else is queued is dropped, so one key is one key.
void waitForKey() {
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  if (GetConsoleMode(input, &modeBeforeWait) != 0) {
    waitingConsole = input;
    (void)SetConsoleMode(
        input, modeBeforeWait & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    const int key = _getch();
    if (key == 0 || key == 0xE0) (void)_getch();
    (void)FlushConsoleInputBuffer(input);
    (void)SetConsoleMode(input, modeBeforeWait);
    waitingConsole = INVALID_HANDLE_VALUE;
  }
  CloseHandle(input);
}

}  // namespace kestrix
