// The engine's threads on real files, through the POSIX twin built with
// its thread faults: that the threads a plan has do run, that a refused
// thread changes no byte of the output, and that a read failing on another
// thread is reported once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "engine/engine.h"
#include "platform/platform-hooks.h"
#include "platform/platform.h"
#include "reference.h"
#include "test_files.h"
#include "threaded_cases.h"

namespace kestrix::test {
namespace {

// The POSIX twin as the threaded cases' stand-in: files in a folder of
// the test run's, the processors this process may run on, a page cache.
TempDir& scratch() {
  static TempDir dir;
  return dir;
}

std::vector<int> posixProcessors() { return {processorsForThreads()}; }

void posixPrepare(const Bytes& input, int /*processors*/) {
  writeFile(scratch().file("in.raw"), input);
  std::remove(scratch().file("out.raw").c_str());
}

// The run in this process, its console lines caught in a file.
ThreadedRun posixRun(int mode, const Geometry& g, bool fullDisk) {
  const std::vector<std::string> arguments = {
      scratch().file("in.raw"), fullDisk ? "/dev/full" : scratch().file("out.raw"),
      std::to_string(mode),     std::to_string(g.width),
      std::to_string(g.height), std::to_string(g.bytesPerPixel * 8),
      std::to_string(g.header), std::to_string(g.trailer)};
  const std::string console = scratch().file("console.txt");
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int caught = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(caught, 1);
  ::close(caught);
  ThreadedRun run;
  run.status = runDriver(arguments);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  const Bytes text = readFile(console);
  run.lines = splitLines(std::string(text.begin(), text.end()));
  return run;
}

Bytes posixOutput() { return readFile(scratch().file("out.raw")); }

// Drops the input from the page cache, so that a run reads it as cold.
void posixColdInput() {
  const int fd = ::open(scratch().file("in.raw").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

int posixOpenDescriptors() { return -1; }

const StandIn kPosix = {posixProcessors, posixPrepare, posixRun, posixOutput, posixColdInput, posixOpenDescriptors};

TEST(ThreadsTest, ThreadsOfThePlanRunAndRefusedOnesChangeNoByte) {
  threadsOfThePlanRunAndRefusedOnesChangeNoByte(kPosix);
}

TEST(ThreadsTest, ReadThatFailsOnAnotherThreadIsReportedOnce) {
  if (processorsForThreads() < 2) GTEST_SKIP() << "this process may run on one processor only";
  readThatFailsOnAnotherThreadIsReportedOnce(kPosix);
}

TEST(ThreadsTest, FailedRunStopsReadingAhead) {
  if (processorsForThreads() < 2) GTEST_SKIP() << "this process may run on one processor only";
  failedRunStopsReadingAhead(kPosix);
}

// The built program, started in a session of its own with standard input
// and output on the null device, while this process moves it between all
// of its processors and one, every millisecond, until it ends (ten seconds
// at most). Returns its exit status, or -1 after a signal or the limit.
int runWhileMovingProcessors(const std::vector<std::string>& arguments) {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (::sched_getaffinity(0, sizeof all, &all) != 0) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  std::vector<char*> argv;
  std::string program = KESTRIX_BINARY;
  std::vector<std::string> copies = arguments;
  argv.push_back(program.data());
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  for (bool narrow = true;; narrow = !narrow) {
    if (::waitpid(child, &status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    ::sched_setaffinity(child, sizeof one, narrow ? &one : &all);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a container's processor set, a scheduler or `taskset -p` does to a
// run under way: the output is the same, and the run ends well.
TEST(ThreadsTest, ProcessorsMovedDuringTheRunChangeNoByte) {
  if (processorsForThreads() < 2) GTEST_SKIP() << "this process may run on one processor only";
  TempDir dir;
  const Geometry big{4096, 2048, 2, 18, 26};  // 16 MiB: some tens of milliseconds a run
  const auto pixels = static_cast<size_t>(big.width) * static_cast<size_t>(big.height) * 2;
  const Bytes input = seededBytes(static_cast<size_t>(big.header) + pixels + big.trailer, 31);
  writeFile(dir.file("in.raw"), input);
  for (int mode = 1; mode <= 7; ++mode) {
    const int status = runWhileMovingProcessors(
        {dir.file("in.raw"), dir.file("out.raw"), std::to_string(mode), "4096", "2048", "16", "18", "26"});
    ASSERT_EQ(status, 0) << "mode " << mode;
    EXPECT_TRUE(readFile(dir.file("out.raw")) == referenceRun(mode, big, input, false, false)) << "mode " << mode;
  }
}

}  // namespace
}  // namespace kestrix::test
