// The thin layer over the operating system. Everything that differs between
// POSIX and Windows lives behind these declarations: platform-posix.cc for
// POSIX, and its Windows twin platform-win32.cc beside it; CMake links one.
// A test build may link platform-memory.cc instead, which keeps files in
// memory and can fail any transfer on demand.
#pragma once

#include <cstdint>

namespace kestrix {

// The command line's arguments as UTF-8 text, which is what every path
// below takes. POSIX passes `argv` through; Windows reads the wide command
// line again, so that names outside the ANSI code page keep their letters.
char** argumentsInUtf8(int& argc, char** argv);

// Files by descriptor. Every failing call returns -1 and leaves the error
// number in errno.
int openForReading(const char* path);
// Read and write, created with owner read/write permission when missing,
// truncated to length 0 when present.
int createForWriting(const char* path);
// 1 when `path` names an existing file that is the very file open as `fd`
// (same device and inode, or volume serial and file index), else 0.
int isSameFile(int fd, const char* path);
int64_t fileLength(int fd);
// Reads up to `count` bytes at absolute `offset`; fewer only at end of file.
int64_t readAt(int fd, uint8_t* buffer, int64_t count, int64_t offset);
// Writes all `count` bytes at absolute `offset`, or fails.
int64_t writeAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset);
// Copies up to `count` bytes inside the kernel; returns the bytes copied
// (0 only at the input's end), or -1 with errno ENOSYS, EXDEV, EINVAL or
// EOPNOTSUPP where the system cannot do it, so that the caller falls back.
int64_t copyInKernel(int in, int64_t inOffset, int out, int64_t outOffset, int64_t count);
int closeFile(int fd);
// The system's description of an error number.
const char* errorDescription(int errorNumber);

// A hint that `buffer` (aligned to 2 MiB) is best backed by large pages,
// which take far fewer faults to fill. It may do nothing.
void adviseLargePages(void* buffer, int64_t bytes);

// Makes a console that cannot be written to (a closed pipe) harmless to
// the run, which ignores such errors; called once, first thing.
void prepareConsole();
// Console: one line of text, a line break, then a flush.
void consoleLine(const char* text);
// Waits for one key from the terminal itself (not standard input), without
// echo; Ctrl-C counts as a key. Returns at once when there is no terminal.
void waitForKey();

}  // namespace kestrix
