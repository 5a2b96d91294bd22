// POSIX twin of platform.h.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "platform/platform.h"
#if defined(KESTRIX_PLATFORM_HOOKS)
#include <atomic>

#include "platform/platform-hooks.h"
#endif

namespace kestrix {

#if defined(KESTRIX_PLATFORM_HOOKS)
namespace {
hooks::ThreadFaults threadFaults;
pthread_t faultsThread{};
std::atomic<int> threadsAskedFor{0};
std::atomic<int> threadsRunning{0};
std::atomic<int64_t> bytesReadSoFar{0};
std::atomic<int> writesOffTheRunsThread{0};

void countWrite() {
  if (::pthread_equal(::pthread_self(), faultsThread) == 0) ++writesOffTheRunsThread;
}

bool readRefused() {
  return threadFaults.failReadsOffThread != 0 && ::pthread_equal(::pthread_self(), faultsThread) == 0;
}
}  // namespace

namespace hooks {
void setThreadFaults(const ThreadFaults& faults) {
  threadFaults = faults;
  faultsThread = ::pthread_self();
  threadsAskedFor = 0;
  threadsRunning = 0;
  bytesReadSoFar = 0;
  writesOffTheRunsThread = 0;
}
int threadsStarted() { return threadsRunning; }
int64_t bytesRead() { return bytesReadSoFar; }
int writesOffThread() { return writesOffTheRunsThread; }
}  // namespace hooks
#endif

char** argumentsInUtf8(int& /*argc*/, char** argv) { return argv; }

char** namesWithWildcardsExpanded(int& /*count*/, char** names) { return names; }

// Non-blocking for the open alone: a FIFO without a writer would otherwise
// hold the open for ever. Reads then block as usual.
int openForReading(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int errorNumber = errno;
    ::close(fd);
    errno = errorNumber;
    return -1;
  }
  return fd;
}

int openForWriting(const char* path) { return ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR); }

int truncateToEmpty(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) return 0;
  while (::ftruncate(fd, 0) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

namespace {

bool sameIdentity(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Standard output's status, when it is a regular file.
bool consoleFileStatus(struct stat& status) { return ::fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode); }

}  // namespace

int isSameFile(int fd, const char* path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path, &named) != 0) return 0;
  return sameIdentity(opened, named) ? 1 : 0;
}

int isSameOpenFile(int first, int second) {
  struct stat one {};
  struct stat other {};
  if (::fstat(first, &one) != 0 || ::fstat(second, &other) != 0) return 0;
  return sameIdentity(one, other) ? 1 : 0;
}

int namesConsoleFile(const char* path) {
  struct stat console {};
  struct stat named {};
  if (!consoleFileStatus(console) || ::stat(path, &named) != 0) return 0;
  return sameIdentity(console, named) ? 1 : 0;
}

int isConsoleFile(int fd) {
  struct stat console {};
  struct stat opened {};
  if (!consoleFileStatus(console) || ::fstat(fd, &opened) != 0) return 0;
  return sameIdentity(console, opened) ? 1 : 0;
}

int fileStateOf(int fd, FileState& state) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return -1;
  constexpr int64_t kNanoseconds = 1000000000;
  state.device = static_cast<uint64_t>(status.st_dev);
  state.fileNumber = static_cast<uint64_t>(status.st_ino);
  state.length = static_cast<int64_t>(status.st_size);
  state.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * kNanoseconds + status.st_mtim.tv_nsec;
  state.changed = static_cast<int64_t>(status.st_ctim.tv_sec) * kNanoseconds + status.st_ctim.tv_nsec;
  return 0;
}

int isRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? 1 : 0;
}

int64_t fileLength(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return -1;
  return status.st_size;
}

int64_t readAt(int fd, uint8_t* buffer, int64_t count, int64_t offset) {
#if defined(KESTRIX_PLATFORM_HOOKS)
  if (readRefused()) {
    errno = threadFaults.failReadsOffThread;
    return -1;
  }
#endif
  int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
#if defined(KESTRIX_PLATFORM_HOOKS)
  bytesReadSoFar += done;
#endif
  return done;
}

int64_t writeAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
#if defined(KESTRIX_PLATFORM_HOOKS)
  countWrite();
#endif
  int64_t done = 0;
  while (done < count) {
    const ssize_t put = ::pwrite(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -1;
    if (put == 0) {
      errno = EIO;  // a zero-byte write would repeat for ever
      return -1;
    }
    done += put;
  }
  return done;
}

int64_t writeRowsAt(int fd, const uint8_t* rows, int64_t rowBytes, int64_t stride, int64_t count, int64_t offset) {
#if defined(KESTRIX_PLATFORM_HOOKS)
  countWrite();
#endif
  constexpr int kRowsPerCall = 256;  // well within every system's IOV_MAX
  int64_t row = 0;
  int64_t within = 0;  // bytes of `row` written already
  while (row < count) {
    struct iovec pieces[kRowsPerCall];
    int used = 0;
    for (int64_t r = row; r < count && used < kRowsPerCall; ++r, ++used) {
      const int64_t skip = r == row ? within : 0;
      pieces[used].iov_base = const_cast<uint8_t*>(rows + r * stride + skip);
      pieces[used].iov_len = static_cast<size_t>(rowBytes - skip);
    }
    const ssize_t put = ::pwritev(fd, pieces, used, offset + row * rowBytes + within);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -1;
    if (put == 0) {
      errno = EIO;
      return -1;
    }
    const int64_t reached = within + put;
    row += reached / rowBytes;
    within = reached % rowBytes;
  }
  return count * rowBytes;
}

int64_t copyInKernel(int in, int64_t inOffset, int out, int64_t outOffset, int64_t count) {
#if defined(__linux__)
  off_t from = inOffset;
  off_t to = outOffset;
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, &from, out, &to, static_cast<size_t>(count), 0);
    if (copied < 0 && errno == EINTR) continue;
    return copied;
  }
#else
  (void)in, (void)inOffset, (void)out, (void)outOffset, (void)count;
  errno = ENOSYS;
  return -1;
#endif
}

void adviseWillRead(int fd, int64_t offset, int64_t count) {
#if defined(POSIX_FADV_WILLNEED)
  (void)::posix_fadvise(fd, offset, count, POSIX_FADV_WILLNEED);
#else
  (void)fd, (void)offset, (void)count;
#endif
}

int pageCacheHolds(int fd, int64_t offset, int64_t count) {
#if defined(RWF_NOWAIT)
  uint8_t byte = 0;
  iovec piece{&byte, 1};
  for (const int64_t at : {offset, offset + count - 1}) {
    const ssize_t got = ::preadv2(fd, &piece, 1, at, RWF_NOWAIT);
    if (got == 1) continue;
    return got < 0 && errno == EAGAIN ? 0 : -1;
  }
  return 1;
#else
  (void)fd, (void)offset, (void)count;
  return -1;
#endif
}

// File systems known to leave holes where a write lands past the end. Any
// other (FUSE of any kind, which may sit on FAT; NFS, SMB and 9p, which may
// write every byte across the network; FAT, exFAT, NTFS; unknown types) is
// written from front to back.
bool keepsHoles(int fd) {
#if defined(__linux__)
  struct statfs system {};
  if (::fstatfs(fd, &system) != 0) return false;
  constexpr unsigned long kKeepHoles[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0xF2F52010,  // f2fs
      0x2FC12FC1,  // zfs
      0xCA451A4E,  // bcachefs
  };
  const auto type = static_cast<unsigned long>(system.f_type) & 0xFFFFFFFFUL;
  return std::find(std::begin(kKeepHoles), std::end(kKeepHoles), type) != std::end(kKeepHoles);
#else
  (void)fd;
  return false;
#endif
}

int closeFile(int fd) { return ::close(fd); }

// Small stacks: a reader needs a few kilobytes, and the default of 8 MiB a
// thread would count against an address-space limit.
bool startThread(Thread& thread, void (*work)(void*), void* argument) {
#if defined(KESTRIX_PLATFORM_HOOKS)
  const int asked = ++threadsAskedFor;
  if (threadFaults.refuseFrom > 0 && asked >= threadFaults.refuseFrom) return false;
#endif
  thread.work = work;
  thread.argument = argument;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  constexpr size_t kStack = size_t{256} * 1024;
  ::pthread_attr_setstacksize(&attributes, kStack);
  pthread_t id{};
  const auto run = [](void* record) -> void* {
    auto* started = static_cast<Thread*>(record);
    started->work(started->argument);
    return nullptr;
  };
  // The thread starts with every signal blocked but the faults of its own
  // code, so that a signal from outside is handled on the run's thread,
  // between two of its writes, and none lands after the output is emptied.
  sigset_t blocked;
  sigset_t before;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
  ::pthread_sigmask(SIG_SETMASK, &blocked, &before);
  const bool started = ::pthread_create(&id, &attributes, run, &thread) == 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::pthread_attr_destroy(&attributes);
  if (!started) return false;
  thread.handle = static_cast<uintptr_t>(id);
#if defined(KESTRIX_PLATFORM_HOOKS)
  ++threadsRunning;
#endif
  return true;
}

// The file itself through /proc, never its name, which may since name
// another file; checked to be the same file all the same.
int reopenForReading(int fd) {
#if defined(__linux__)
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int reopened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reopened < 0) return -1;
  if (isSameOpenFile(fd, reopened) == 0) {
    ::close(reopened);
    return -1;
  }
  return reopened;
#else
  (void)fd;
  return -1;
#endif
}

void joinThread(Thread& thread) { ::pthread_join(static_cast<pthread_t>(thread.handle), nullptr); }

struct Monitor {
  pthread_mutex_t lock;
  pthread_cond_t wakeUp;
};

Monitor* createMonitor() {
  auto* monitor = new (std::nothrow) Monitor;
  if (monitor == nullptr) return nullptr;
  if (::pthread_mutex_init(&monitor->lock, nullptr) != 0) {
    delete monitor;
    return nullptr;
  }
  if (::pthread_cond_init(&monitor->wakeUp, nullptr) != 0) {
    ::pthread_mutex_destroy(&monitor->lock);
    delete monitor;
    return nullptr;
  }
  return monitor;
}

void destroyMonitor(Monitor* monitor) {
  if (monitor == nullptr) return;
  ::pthread_cond_destroy(&monitor->wakeUp);
  ::pthread_mutex_destroy(&monitor->lock);
  delete monitor;
}

void enterMonitor(Monitor* monitor) { ::pthread_mutex_lock(&monitor->lock); }
void leaveMonitor(Monitor* monitor) { ::pthread_mutex_unlock(&monitor->lock); }
void waitInMonitor(Monitor* monitor) { ::pthread_cond_wait(&monitor->wakeUp, &monitor->lock); }
void wakeAllInMonitor(Monitor* monitor) { ::pthread_cond_broadcast(&monitor->wakeUp); }

// The processors the process may run on, which a container or `taskset`
// may make fewer than the machine has.
int processorsForThreads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
  return static_cast<int>(std::max(::sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

bool consoleIsItsOwn() { return false; }

CommandLineQuoting commandLineQuoting() { return CommandLineQuoting::kPosixShell; }

const char* errorDescription(int errorNumber) { return std::strerror(errorNumber); }

// A console that cannot be written to is no reason to stop a run.
void consoleLine(const char* text) {
  (void)std::fputs(text, stdout);
  (void)std::fputc('\n', stdout);
  (void)std::fflush(stdout);
}

}  // namespace kestrix
