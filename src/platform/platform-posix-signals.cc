// POSIX twin of platform.h, continued: the signals that end or stop the
// process, what they clean up first (the output of a run, the terminal of
// a key wait), the hold on the input's writers, and the key wait itself.
// Everything a handler touches is a flag or a descriptor of type
// sig_atomic_t, and every call it makes is async-signal-safe.
#include <fcntl.h>
#include <poll.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "platform/platform.h"

namespace kestrix {
namespace {

// The output that an ending signal empties; the terminal of the key wait
// under way, with its settings before and during the wait; the input that
// holds a lease, and whether a writer broke it.
volatile sig_atomic_t outputToEmpty = -1;
volatile sig_atomic_t waitingTerminal = -1;
struct termios settingsBeforeWait {};
struct termios settingsDuringWait {};
volatile sig_atomic_t leasedInput = -1;
volatile sig_atomic_t writerCame = 0;
// Whether the handler below is in place for SIGIO, which tells of a broken
// lease: without it, no lease is asked for.
bool catchingSigio = false;

// Signals whose default action is not to end the process, or that cannot
// be caught. SIGPIPE and SIGXFSZ are ignored on purpose (prepareProcess).
bool endsTheProcess(int signalNumber) {
  switch (signalNumber) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGPIPE:
    case SIGXFSZ: return false;
    default: return true;
  }
}

// The signal again, as it would have been without a handler: it ends the
// process here, or stops it until it is continued and then returns.
void raiseAsByDefault(int signalNumber) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signalNumber, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signalNumber);
}

void restoreTerminal() {
  if (waitingTerminal >= 0) ::tcsetattr(waitingTerminal, TCSANOW, &settingsBeforeWait);
}

// A lease break is the kernel's SIGIO for the leased input; a SIGIO that a
// process sent ends the process as any other.
bool isLeaseBreak(int signalNumber, const siginfo_t* info) {
  return signalNumber == SIGIO && info != nullptr && info->si_code == POLL_MSG && leasedInput >= 0 &&
         info->si_fd == leasedInput;
}

// Runs on the run's own thread: the engine's threads block these signals,
// so no write of the run can land after the output was emptied. Only the
// faults of their own code reach them; one of those that a process sent
// (si_code 0 or below) goes on to the run's thread, the process's first.
void endBySignal(int signalNumber, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
#if defined(__linux__)
  if (info != nullptr && info->si_code <= 0 && ::syscall(SYS_gettid) != ::getpid()) {
    ::syscall(SYS_tgkill, ::getpid(), ::getpid(), signalNumber);
    errno = savedErrno;
    return;
  }
#endif
  if (isLeaseBreak(signalNumber, info)) {
    writerCame = 1;
    ::fcntl(leasedInput, F_SETLEASE, F_UNLCK);
    errno = savedErrno;
    return;
  }
  restoreTerminal();
  if (outputToEmpty >= 0) {
    while (::ftruncate(outputToEmpty, 0) != 0 && errno == EINTR) {
    }
  }
  raiseAsByDefault(signalNumber);
  errno = savedErrno;
}

void stopDuringWait(int signalNumber);

void catchStop(int signalNumber) {
  struct sigaction catching {};
  catching.sa_handler = stopDuringWait;
  sigemptyset(&catching.sa_mask);
  ::sigaction(signalNumber, &catching, nullptr);
}

// The settings from before the wait go back while the process is stopped;
// once it is continued, the wait goes on as it was.
void stopDuringWait(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminal();
  raiseAsByDefault(signalNumber);
  catchStop(signalNumber);
  if (waitingTerminal >= 0) ::tcsetattr(waitingTerminal, TCSANOW, &settingsDuringWait);
  errno = savedErrno;
}

constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction stopsBeforeWait[std::size(kStopSignals)];

// A stop that was ignored when the wait began stays ignored.
void catchStopsDuringWait() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &stopsBeforeWait[i]);
    if (stopsBeforeWait[i].sa_handler != SIG_IGN) catchStop(kStopSignals[i]);
  }
}

void releaseStops() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &stopsBeforeWait[i], nullptr);
}

// The rest of a key that sends several bytes arrives with its first byte or
// within milliseconds of it; all of it is read and dropped, so that it
// satisfies no later wait and is not left typed at the shell's prompt.
void discardRestOfKey(int tty) {
  constexpr int kQuietMilliseconds = 30;
  for (int round = 0; round < 64; ++round) {
    struct pollfd waiting {
      tty, POLLIN, 0
    };
    if (::poll(&waiting, 1, kQuietMilliseconds) <= 0) break;
    unsigned char rest[64];
    if (::read(tty, rest, sizeof rest) <= 0) break;
  }
  ::tcflush(tty, TCIFLUSH);
}

}  // namespace

// SIGPIPE: a write to a pipe whose reader has gone would end the process in
// the middle of a transform. SIGXFSZ: a write past the file-size limit would
// end it with no word; ignored, the write fails with EFBIG and is reported.
// Every other signal that ends a process by default is caught from here on,
// unless it was ignored at the start (as nohup leaves SIGHUP) or a runtime
// (a sanitizer) already handles it.
void prepareProcess() {
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
  for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
    if (!endsTheProcess(signalNumber)) continue;
    struct sigaction before {};
    if (::sigaction(signalNumber, nullptr, &before) != 0) continue;  // one the C library keeps for itself
    const bool plain = (before.sa_flags & SA_SIGINFO) == 0;
    if (!plain || before.sa_handler != SIG_DFL) continue;
    struct sigaction catching {};
    catching.sa_sigaction = endBySignal;
    // Without SA_RESTART, as a sanitizer that holds a signal back until the
    // call under way returns needs; every call of the run that a returning
    // handler (a lease break) can interrupt is made again on EINTR.
    catching.sa_flags = SA_SIGINFO;
    sigfillset(&catching.sa_mask);  // one cleanup at a time
    if (::sigaction(signalNumber, &catching, nullptr) == 0 && signalNumber == SIGIO) catchingSigio = true;
  }
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: the one just found closed.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != standard) ::close(null);
  }
}

namespace {

// An open of its own on the file open as `fd`, with a file position and
// state of its own; -1 where there is none to be had.
int openOfItsOwn(int fd) {
#if defined(__linux__)
  char path[32];
  (void)std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int own = ::open(path, O_WRONLY | O_CLOEXEC);
  if (own < 0 || isSameOpenFile(fd, own) != 0) return own;
  ::close(own);
#else
  (void)fd;
#endif
  return -1;
}

}  // namespace

// The handler empties the output through a descriptor of its own, on an
// open of its own where the system has one: the run's close of the output
// can take a while (ext4 allocates the blocks of a file that was emptied and
// written again when it is closed), and a signal then still finds the file.
void emptyOnEnding(int fd) {
  const int previous = outputToEmpty;
  outputToEmpty = -1;
  if (previous >= 0) ::close(previous);
  if (fd < 0) return;
  const int own = openOfItsOwn(fd);
  outputToEmpty = own >= 0 ? own : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int emptyKeptOutput() {
  const int fd = outputToEmpty;
  if (fd < 0) return 0;
  int result = 0;
  while ((result = ::ftruncate(fd, 0)) != 0 && errno == EINTR) {
  }
  return result;
}

bool holdOffWriters(int fd) {
#if defined(F_SETLEASE) && defined(F_SETSIG)
  if (!catchingSigio || leasedInput >= 0) return false;
  writerCame = 0;
  leasedInput = fd;
  if (::fcntl(fd, F_SETSIG, SIGIO) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return true;
  leasedInput = -1;
  return false;
#else
  (void)fd;
  return false;
#endif
}

bool writerCameWhileHeldOff(int fd) {
#if defined(F_SETLEASE)
  if (leasedInput != fd) return false;
  // Blocked while the lease goes, so that a break cannot come half way.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  if (writerCame == 0) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  leasedInput = -1;
  const bool came = writerCame != 0;
  writerCame = 0;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return came;
#else
  (void)fd;
  return false;
#endif
}

void waitForKey() {
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  if (::tcgetattr(tty, &settingsBeforeWait) != 0) {
    ::close(tty);
    return;
  }
  settingsDuringWait = settingsBeforeWait;
  // No line editing, no echo, and no signals: Ctrl-C arrives as a byte.
  settingsDuringWait.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  settingsDuringWait.c_cc[VMIN] = 1;
  settingsDuringWait.c_cc[VTIME] = 0;
  waitingTerminal = tty;
  catchStopsDuringWait();
  if (::tcsetattr(tty, TCSANOW, &settingsDuringWait) == 0) {
    unsigned char key = 0;
    while (::read(tty, &key, 1) < 0 && errno == EINTR) {
    }
    discardRestOfKey(tty);
    ::tcsetattr(tty, TCSANOW, &settingsBeforeWait);
  }
  releaseStops();
  waitingTerminal = -1;
  ::close(tty);
}

}  // namespace kestrix
