// POSIX twin of platform.h.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace kestrix {

char** argumentsInUtf8(int& /*argc*/, char** argv) { return argv; }

int openForReading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

int createForWriting(const char* path) {
  return ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

int isSameFile(int fd, const char* path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path, &named) != 0) return 0;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? 1 : 0;
}

int64_t fileLength(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return -1;
  return status.st_size;
}

int64_t readAt(int fd, uint8_t* buffer, int64_t count, int64_t offset) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t writeAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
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

int closeFile(int fd) { return ::close(fd); }

const char* errorDescription(int errorNumber) { return std::strerror(errorNumber); }

void adviseLargePages(void* buffer, int64_t bytes) {
#if defined(MADV_HUGEPAGE)
  ::madvise(buffer, static_cast<size_t>(bytes), MADV_HUGEPAGE);
#else
  (void)buffer, (void)bytes;
#endif
}

// Without this, a write to a pipe whose reader has gone would end the
// process in the middle of a transform.
void prepareConsole() { (void)std::signal(SIGPIPE, SIG_IGN); }

// A console that cannot be written to is no reason to stop a run.
void consoleLine(const char* text) {
  (void)std::fputs(text, stdout);
  (void)std::fputc('\n', stdout);
  (void)std::fflush(stdout);
}

void waitForKey() {
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  struct termios saved {};
  if (::tcgetattr(tty, &saved) != 0) {
    ::close(tty);
    return;
  }
  struct termios raw = saved;
  // No line editing, no echo, and no signals: Ctrl-C arrives as a byte.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(tty, TCSANOW, &raw) == 0) {
    unsigned char key = 0;
    while (::read(tty, &key, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(tty, TCSANOW, &saved);
  }
  ::close(tty);
}

}  // namespace kestrix
