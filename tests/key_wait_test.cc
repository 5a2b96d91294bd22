// The help screen's key waits on a real terminal: the program is started on
// a pseudo-terminal of its own, as from a command prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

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

TEST(KeyWaitTest, HelpScreenWaitsForTwoKeysWithoutEchoAndCtrlCCounts) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slaveName = ::ptsname(master);
  struct termios before {};

  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::execl(KESTRIX_BINARY, KESTRIX_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(::tcgetattr(slave, &before), 0);

  std::string seen;
  ASSERT_TRUE(readUntil(master, "Hit a key to continue.", seen)) << seen;
  EXPECT_TRUE(stillWaiting(child, 300)) << "did not wait for the first key";
  ASSERT_EQ(::write(master, "x", 1), 1);
  ASSERT_TRUE(readUntil(master, "Hit a key to exit.", seen)) << seen;
  EXPECT_TRUE(stillWaiting(child, 300)) << "did not wait for the second key";
  ASSERT_EQ(::write(master, "\x03", 1), 1);  // Ctrl-C is a key here, not a signal

  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Only line breaks stand between the first prompt and the usage text.
  const size_t prompt = seen.find("continue.") + 9;
  EXPECT_EQ(seen.substr(prompt, seen.find("Usage:") - prompt).find('x'), std::string::npos) << "the key was echoed";

  struct termios after {};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "terminal settings not restored";
  ::close(slave);
  ::close(master);
}

}  // namespace
