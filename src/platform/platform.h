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

// Names with the wildcards * and ? replaced by the files they match, in
// place, where the system's shell leaves that to the program (Windows); a
// name that matches nothing stays as it is. POSIX shells expand them, so
// there the names are returned as they are.
char** namesWithWildcardsExpanded(int& count, char** names);

// Files by descriptor. Every failing call returns -1 and leaves the error
// number in errno.
// Read-only. A FIFO without a writer does not block the open.
int openForReading(const char* path);
// Read and write, created with owner read/write permission when missing.
// An existing file keeps its bytes until truncateToEmpty: between the two,
// the caller checks that the opened file is neither the input nor the
// console's file.
int openForWriting(const char* path);
// Truncates a regular file to length 0; a device or a pipe is left as it is.
int truncateToEmpty(int fd);
// 1 when `path` names an existing file that is the very file open as `fd`
// (same device and inode, or volume serial and file id), else 0.
int isSameFile(int fd, const char* path);
// 1 when the two descriptors are open on the very same file, else 0.
int isSameOpenFile(int first, int second);
// 1 when standard output is a regular file and `path` names it, or when
// `fd` is open on it; else 0.
int namesConsoleFile(const char* path);
int isConsoleFile(int fd);
// What the system tells of an open file: where it lives, its number there,
// its length, and when its bytes and its status last changed, in
// nanoseconds or the finest steps the platform has (Windows: the volume's
// serial number, the file id, the last write and change times).
struct FileState {
  uint64_t device = 0;
  uint64_t fileNumber = 0;
  int64_t length = 0;
  int64_t modified = 0;
  int64_t changed = 0;
};
// 0, or -1 with errno.
int fileStateOf(int fd, FileState& state);
// Holds off other processes that would write to the input while it is
// read, where the system can: on Linux a read lease, which any writer's
// open or truncation breaks (the break is noted, and the lease let go at
// once so that the writer does not wait); on Windows the input is opened
// without write sharing instead. False where no hold was granted (a writer
// has the file open already, a file system without leases): the caller
// then has only the file's state to go by.
bool holdOffWriters(int fd);
// After the last read of the input: whether a writer came while writers
// were held off, so that the input may have changed; lets the hold go.
bool writerCameWhileHeldOff(int fd);
// The output that a signal ending the process empties first (on Windows:
// Ctrl+C, Ctrl+Break, the console window's closing), once the run may
// have written to it, until it is called again with -1. Only a regular file
// is ever given. The file stays reachable for this while the run closes it.
void emptyOnEnding(int fd);
// Empties the output given to emptyOnEnding now, through the hold of its
// own, which outlives the run's descriptor: for a close of the output that
// failed, whose file must not stand as a result. 0, also where none is
// held; -1 with errno where the file could not be emptied.
int emptyKeptOutput();
// 1 for a regular file, 0 for a pipe, a device, a directory or anything else.
int isRegularFile(int fd);
int64_t fileLength(int fd);
// Reads up to `count` bytes at absolute `offset`; fewer only at end of file.
int64_t readAt(int fd, uint8_t* buffer, int64_t count, int64_t offset);
// Writes all `count` bytes at absolute `offset`, or fails.
int64_t writeAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset);
// Writes `count` rows of `rowBytes` bytes each, which lie `stride` bytes
// apart in memory, one after the other at absolute `offset`: all of them,
// or fails.
int64_t writeRowsAt(int fd, const uint8_t* rows, int64_t rowBytes, int64_t stride, int64_t count, int64_t offset);
// Bytes [offset, offset + count) of a regular file open as `fd`, mapped
// read-only into the process: its pages are the page cache's, taken in
// before mapFile returns. False, with errno, where the system refuses
// (some FUSE and network file systems). While it is mapped, a page that the
// system cannot give (the file was cut short, the disk failed) reads as
// zeros and is noted, rather than ending the process; only one file is
// mapped at a time.
struct MappedFile {
  const uint8_t* bytes = nullptr;
  void* base = nullptr;  // the room the system gave for it, and its length
  int64_t length = 0;
  uintptr_t handle = 0;  // Windows: the mapping object
};
bool mapFile(int fd, int64_t offset, int64_t count, MappedFile& mapped);
// Whether a page of the mapping could not be given since it was mapped.
bool mappedPagesLost();
void unmapFile(MappedFile& mapped);
// Copies up to `count` bytes inside the kernel; returns the bytes copied,
// 0 at the input's end (or where a file system copies nothing between
// these files), or -1 with errno where it cannot or a transfer failed; the
// caller then goes on with plain reads and writes.
int64_t copyInKernel(int in, int64_t inOffset, int out, int64_t outOffset, int64_t count);
// A hint that bytes [offset, offset + count) will be read soon: the system
// may start reading them from the disk now, in large reads. It may do nothing.
void adviseWillRead(int fd, int64_t offset, int64_t count);
// Whether the page cache holds the bytes at `offset` and at `offset + count
// - 1`, asked without waiting for the disk: 1 it does, 0 it does not, -1
// where the system cannot tell (a tmpfs, Windows).
int pageCacheHolds(int fd, int64_t offset, int64_t count);
// Whether the file system of `fd` is one known to leave a hole where a
// write lands past the file's end, rather than writing zeros up to it
// first: then its file may be written from back to front at no cost. False
// for every other one (FUSE, network file systems, FAT, NTFS, any unknown).
bool keepsHoles(int fd);
int closeFile(int fd);
// How many processors this process may run its threads on, at the moment
// it is asked: 1 where it runs no threads besides its own. A run asks once.
int processorsForThreads();
// A descriptor of its own on the very file open as `fd`, for a reader on
// another thread: threads that share one descriptor contend for it on every
// read. -1 where there is none to be had; the caller then shares `fd`.
int reopenForReading(int fd);
// A thread that runs `work(argument)`. startThread returns false when the
// system refuses a thread (then nothing runs, and the caller does the work
// itself); a started thread is joined exactly once, and its record lives
// until then.
struct Thread {
  uintptr_t handle = 0;
  void (*work)(void*) = nullptr;
  void* argument = nullptr;
};
bool startThread(Thread& thread, void (*work)(void*), void* argument);
void joinThread(Thread& thread);
// One lock and one wake-up, shared by the threads of a run: a thread holds
// the lock while it looks at or changes what they share, and waits inside
// (letting go of the lock until it is woken) for another to change it.
// createMonitor returns nullptr when the system refuses one.
struct Monitor;
Monitor* createMonitor();
void destroyMonitor(Monitor* monitor);
void enterMonitor(Monitor* monitor);
void leaveMonitor(Monitor* monitor);
void waitInMonitor(Monitor* monitor);
void wakeAllInMonitor(Monitor* monitor);
// How the command line that a user pastes commands into quotes a word that
// holds spaces or the shell's own characters.
enum class CommandLineQuoting { kPosixShell, kWindows };
CommandLineQuoting commandLineQuoting();
// Whether the process has a console window of its own, which closes when it
// exits: Windows gives one to a program started by a double-click or by a
// file dropped on it. Never where consoles are terminals (POSIX).
bool consoleIsItsOwn();
// The system's description of an error number.
const char* errorDescription(int errorNumber);

// Called once, first thing: makes a console that cannot be written to (a
// closed pipe) harmless to the run, which ignores such errors; lets a write
// past the file-size limit fail as any failed write does; opens any of the
// standard descriptors that is closed on the null device, so that no file
// of the run can take its number and receive console text; and catches
// every signal that would end the process (but those ignored at the start),
// so that it first empties the output (emptyOnEnding) and gives back the
// terminal of a key wait, then ends the process as the signal would have.
void prepareProcess();
// Console: one line of text, a line break, then a flush.
void consoleLine(const char* text);
// Waits for one key from the terminal itself (not standard input), without
// echo; Ctrl-C counts as a key, and a key that sends several bytes (an
// arrow, a letter outside ASCII) counts once. Returns at once when there is
// no terminal. A signal that ends or stops the process during the wait
// restores the terminal's settings first; after a stop, the wait goes on.
void waitForKey();

}  // namespace kestrix
