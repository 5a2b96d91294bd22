// The help screen's key waits on a real terminal: the program is started on
// a pseudo-terminal of its own, as from a command prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

// Reads from the terminal until `text` has appeared or `seconds` have gone.
bool readUntil(int terminal, const std::string& text, std::string& seen, int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd ready {
      terminal, POLLIN, 0
    };
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[1024];
    const ssize_t got = ::read(terminal, chunk, sizeof chunk);
    if (got <= 0) return false;
    seen.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

// Whether the child is still running, `milliseconds` from now.
bool stillWaiting(pid_t child, int milliseconds) {
  ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
  int status = 0;
  return ::waitpid(child, &status, WNOHANG) == 0;
}

// The program started with no arguments on a pseudo-terminal of its own,
// which is its controlling terminal; `before` holds the terminal's settings
// from before the start.
struct OnTerminal {
  int master = -1;
  int slave = -1;
  pid_t child = -1;
  struct termios before {};
};

// A new pseudo-terminal, both its ends open, and its settings before the
// start; returns the name of its terminal end.
std::string openTerminal(OnTerminal& run) {
  run.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (run.master < 0 || ::grantpt(run.master) != 0 || ::unlockpt(run.master) != 0) std::abort();
  const std::string slaveName = ::ptsname(run.master);
  run.slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  if (run.slave < 0 || ::tcgetattr(run.slave, &run.before) != 0) std::abort();
  return slaveName;
}

// `ignored`: a signal that the program starts with ignored, or 0.
OnTerminal startOnTerminal(int ignored = 0) {
  OnTerminal run;
  const std::string slaveName = openTerminal(run);
  run.child = ::fork();
  if (run.child == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    const struct rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would leave a core file
    ::alarm(30);
    if (ignored != 0) (void)std::signal(ignored, SIG_IGN);
    ::execl(KESTRIX_BINARY, KESTRIX_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return run;
}

void finish(OnTerminal& run) {
  ::kill(run.child, SIGKILL);
  ::waitpid(run.child, nullptr, 0);
  ::close(run.slave);
  ::close(run.master);
}

tcflag_t localModes(const OnTerminal& run) {
  struct termios now {};
  if (::tcgetattr(run.slave, &now) != 0) std::abort();
  return now.c_lflag;
}

// Bytes typed but not yet read by anyone: what a shell would find next.
int bytesLeftTyped(const OnTerminal& run) {
  int count = 0;
  ::ioctl(run.slave, FIONREAD, &count);
  return count;
}

TEST(KeyWaitTest, HelpScreenWaitsForTwoKeysWithoutEchoAndCtrlCCounts) {
  OnTerminal run = startOnTerminal();
  std::string seen;
  ASSERT_TRUE(readUntil(run.master, "Hit a key to continue.", seen)) << seen;
  EXPECT_TRUE(stillWaiting(run.child, 300)) << "did not wait for the first key";
  ASSERT_EQ(::write(run.master, "x", 1), 1);
  ASSERT_TRUE(readUntil(run.master, "Hit a key to exit.", seen)) << seen;
  EXPECT_TRUE(stillWaiting(run.child, 300)) << "did not wait for the second key";
  ASSERT_EQ(::write(run.master, "\x03", 1), 1);  // Ctrl-C is a key here, not a signal

  int status = 0;
  ASSERT_EQ(::waitpid(run.child, &status, 0), run.child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Only line breaks stand between the first prompt and the usage text.
  const size_t prompt = seen.find("continue.") + 9;
  EXPECT_EQ(seen.substr(prompt, seen.find("Usage:") - prompt).find('x'), std::string::npos) << "the key was echoed";
  EXPECT_EQ(localModes(run), run.before.c_lflag) << "terminal settings not restored";
  finish(run);
}

// An arrow key sends three bytes, a letter such as ä two: each is one key,
// so the second wait still waits, and nothing is left for the shell.
TEST(KeyWaitTest, KeyOfSeveralBytesCountsOnce) {
  for (const std::string key : {"\x1b[A", "\xc3\xa4", "\x1b[1;5C"}) {
    OnTerminal run = startOnTerminal();
    std::string seen;
    ASSERT_TRUE(readUntil(run.master, "Hit a key to continue.", seen)) << seen;
    ASSERT_EQ(::write(run.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
    ASSERT_TRUE(readUntil(run.master, "Hit a key to exit.", seen)) << seen;
    EXPECT_TRUE(stillWaiting(run.child, 300)) << "the rest of the key satisfied the second wait";
    ASSERT_EQ(::write(run.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
    int status = 0;
    ASSERT_EQ(::waitpid(run.child, &status, 0), run.child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(bytesLeftTyped(run), 0) << "part of the key left at the prompt";
    EXPECT_EQ(localModes(run), run.before.c_lflag);
    finish(run);
  }
}

// Every signal whose default action ends a process, but those that cannot
// be caught and SIGPIPE and SIGXFSZ, which the program ignores: the ones
// between SIGSYS and SIGRTMIN that the C library keeps for its threads are
// left out too. Under a sanitizer, the faults of the program's own code are
// the sanitizer's.
std::vector<int> endingSignals() {
  std::vector<int> signals;
  for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
    if (signalNumber > SIGSYS && signalNumber < SIGRTMIN) continue;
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
      case SIGXFSZ: continue;
      case SIGSEGV:
      case SIGBUS:
      case SIGFPE:
      case SIGILL:
        if (kestrix::test::kSanitized) continue;
        break;
      default: break;
    }
    signals.push_back(signalNumber);
  }
  return signals;
}

// A signal that ends the program during a wait must not leave the terminal
// without echo and line editing: every one whose default action ends a
// process, each ending it as it would have, at the first wait; a few at
// the second as well.
TEST(KeyWaitTest, SignalDuringAWaitRestoresTheTerminal) {
  for (const int signalNumber : endingSignals()) {
    const bool atBoth = signalNumber == SIGTERM || signalNumber == SIGHUP || signalNumber == SIGRTMAX;
    for (const char* prompt : {"Hit a key to continue.", "Hit a key to exit."}) {
      const bool second = std::string(prompt) == "Hit a key to exit.";
      if (second && !atBoth) continue;
      OnTerminal run = startOnTerminal();
      std::string seen;
      ASSERT_TRUE(readUntil(run.master, "Hit a key to continue.", seen)) << seen;
      if (second) {
        ASSERT_EQ(::write(run.master, "x", 1), 1);
        ASSERT_TRUE(readUntil(run.master, prompt, seen)) << seen;
      }
      ASSERT_TRUE(stillWaiting(run.child, 100));
      ASSERT_NE(localModes(run), run.before.c_lflag) << "the wait did not change the terminal's settings";
      ::kill(run.child, signalNumber);
      int status = 0;
      ASSERT_EQ(::waitpid(run.child, &status, 0), run.child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "ended otherwise by " << signalNumber;
      EXPECT_EQ(localModes(run), run.before.c_lflag) << "settings not restored after signal " << signalNumber;
      finish(run);
    }
  }
}

// A signal ignored when the program started (as nohup leaves SIGHUP) stays
// ignored: the wait goes on, on the terminal's wait settings, until a key.
TEST(KeyWaitTest, SignalIgnoredAtTheStartStaysIgnored) {
  for (const int signalNumber : {SIGHUP, SIGTERM, SIGRTMIN + 1}) {
    OnTerminal run = startOnTerminal(signalNumber);
    std::string seen;
    ASSERT_TRUE(readUntil(run.master, "Hit a key to continue.", seen)) << seen;
    ASSERT_TRUE(stillWaiting(run.child, 100));
    ::kill(run.child, signalNumber);
    EXPECT_TRUE(stillWaiting(run.child, 200)) << "ended by the ignored signal " << signalNumber;
    EXPECT_NE(localModes(run), run.before.c_lflag) << signalNumber;
    ASSERT_EQ(::write(run.master, "x", 1), 1);
    ASSERT_TRUE(readUntil(run.master, "Hit a key to exit.", seen)) << seen;
    ASSERT_EQ(::write(run.master, "y", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(run.child, &status, 0), run.child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << signalNumber;
    EXPECT_EQ(localModes(run), run.before.c_lflag) << signalNumber;
    finish(run);
  }
}

// The program as a shell with job control starts it: in a process group of
// its own, in the foreground of the terminal, whose session leader (a
// process here that waits for it and exits with its status) is in another
// group. A stop reaches only such a group: the system drops it for a group
// with no parent in the session, as the program alone in a session is.
struct InForeground {
  OnTerminal run;  // run.child: the session leader
  pid_t program = -1;
};

InForeground startInForeground() {
  InForeground job;
  OnTerminal& run = job.run;
  const std::string slaveName = openTerminal(run);
  int told[2];
  if (::pipe(told) != 0) std::abort();
  run.child = ::fork();
  if (run.child == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    ::ioctl(slave, TIOCSCTTY, 0);
    (void)std::signal(SIGTTOU, SIG_IGN);  // to hand the terminal over from the background
    const pid_t program = ::fork();
    if (program == 0) {
      ::setpgid(0, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      (void)std::signal(SIGTTOU, SIG_DFL);
      ::alarm(30);
      ::execl(KESTRIX_BINARY, KESTRIX_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(program, program);
    ::tcsetpgrp(slave, program);
    (void)::write(told[1], &program, sizeof program);
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  }
  if (::read(told[0], &job.program, sizeof job.program) != sizeof job.program) std::abort();
  ::close(told[0]);
  ::close(told[1]);
  return job;
}

// The program's state as the system shows it: 'T' stopped, 'S' asleep.
char stateOf(pid_t program) {
  const std::string path = "/proc/" + std::to_string(program) + "/stat";
  FILE* stat = std::fopen(path.c_str(), "r");
  if (stat == nullptr) return '?';
  char state = '?';
  (void)std::fscanf(stat, "%*d (%*[^)]) %c", &state);
  std::fclose(stat);
  return state;
}

bool comesTo(pid_t program, char state) {
  for (int tries = 0; tries < 200; ++tries) {
    if (stateOf(program) == state) return true;
    ::usleep(10000);
  }
  return false;
}

// A stop during a wait gives the terminal back as it was, and the wait goes
// on, without echo, once the program is continued: from the keyboard's
// stop, and from those a terminal sends to a job that reads or writes it
// from the background, sent here as kill sends them.
class StopDuringAWaitTest : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(EveryStop, StopDuringAWaitTest, testing::Values(SIGTSTP, SIGTTIN, SIGTTOU));

TEST_P(StopDuringAWaitTest, GivesTheTerminalBackUntilContinued) {
  const int stop = GetParam();
  InForeground job = startInForeground();
  OnTerminal& run = job.run;
  std::string seen;
  ASSERT_TRUE(readUntil(run.master, "Hit a key to continue.", seen)) << seen;
  ASSERT_TRUE(comesTo(job.program, 'S'));
  ::kill(job.program, stop);
  ASSERT_TRUE(comesTo(job.program, 'T')) << "not stopped";
  EXPECT_EQ(localModes(run), run.before.c_lflag) << "settings not restored while stopped";
  ::kill(job.program, SIGCONT);
  ASSERT_TRUE(comesTo(job.program, 'S')) << "not continued";
  ::usleep(100000);
  EXPECT_NE(localModes(run), run.before.c_lflag) << "the wait went on with the terminal's own settings";
  ASSERT_EQ(::write(run.master, "x", 1), 1);
  ASSERT_TRUE(readUntil(run.master, "Hit a key to exit.", seen)) << seen;
  const size_t prompt = seen.find("continue.") + 9;
  EXPECT_EQ(seen.substr(prompt, seen.find("Usage:") - prompt).find('x'), std::string::npos) << "the key was echoed";
  ASSERT_EQ(::write(run.master, "y", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(run.child, &status, 0), run.child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "ended otherwise";
  EXPECT_EQ(localModes(run), run.before.c_lflag);
  finish(run);
}

}  // namespace
