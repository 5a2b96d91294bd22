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

namespace kestrix::test {
namespace {

// Several bands of the quarter turn with workers, and many steps for the
// other modes.
constexpr Geometry kGeometry{2100, 300, 2, 18, 26};

struct Outcome {
  int status = 0;
  std::vector<std::string> lines;
};

// The run in this process, its console lines caught in a file.
Outcome runCaught(const TempDir& dir, int mode) {
  const std::vector<std::string> arguments = {dir.file("in.raw"),
                                              dir.file("out.raw"),
                                              std::to_string(mode),
                                              std::to_string(kGeometry.width),
                                              std::to_string(kGeometry.height),
                                              std::to_string(kGeometry.bytesPerPixel * 8),
                                              std::to_string(kGeometry.header),
                                              std::to_string(kGeometry.trailer)};
  const std::string console = dir.file("console.txt");
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int caught = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(caught, 1);
  ::close(caught);
  Outcome outcome;
  outcome.status = runDriver(arguments);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  const Bytes text = readFile(console);
  outcome.lines = splitLines(std::string(text.begin(), text.end()));
  return outcome;
}

Bytes writeInput(const TempDir& dir) {
  const auto pixels = static_cast<size_t>(kGeometry.width) * static_cast<size_t>(kGeometry.height) *
                      static_cast<size_t>(kGeometry.bytesPerPixel);
  const Bytes input = seededBytes(static_cast<size_t>(kGeometry.header) + pixels + kGeometry.trailer, 29);
  writeFile(dir.file("in.raw"), input);
  return input;
}

// The threads the engine's plan has on the processors this process may run
// on (EnginePlanTest holds the plan to its thresholds): a reader for a steps
// mode, workers for mode 2, whose rounds here are worth them.
int threadsPlanned(int mode) {
  const EngineUse use = mode == 2 ? EngineUse::kParts : EngineUse::kSteps;
  const EnginePlan plan = planEngine(use, processorsForThreads(), false, true, true);
  return plan.readAhead ? 1 : plan.workers;
}
bool processorsFor(int mode) { return threadsPlanned(mode) > 0; }

TEST(ThreadsTest, ThreadsOfThePlanRunAndRefusedOnesChangeNoByte) {
  for (int mode = 1; mode <= 7; ++mode) {
    if (!processorsFor(mode)) {
      std::printf("mode %d: this process may run on %d processors, too few for its threads\n", mode,
                  processorsForThreads());
      continue;
    }
    for (const int refuseFrom : {0, 1, 2, 5}) {
      TempDir dir;
      const Bytes input = writeInput(dir);
      hooks::setThreadFaults({refuseFrom, 0});
      const Outcome outcome = runCaught(dir, mode);
      const std::string what = "mode " + std::to_string(mode) + ", refused from " + std::to_string(refuseFrom);
      ASSERT_EQ(outcome.status, 0) << what;
      EXPECT_TRUE(readFile(dir.file("out.raw")) == referenceRun(mode, kGeometry, input, false, false)) << what;
      const int planned = threadsPlanned(mode);
      EXPECT_EQ(hooks::threadsStarted(), refuseFrom == 0 ? planned : std::min(refuseFrom - 1, planned)) << what;
    }
  }
  hooks::setThreadFaults({});
}

TEST(ThreadsTest, ReadThatFailsOnAnotherThreadIsReportedOnce) {
  for (int mode = 1; mode <= 7; ++mode) {
    if (!processorsFor(mode)) continue;
    TempDir dir;
    writeInput(dir);
    hooks::setThreadFaults({0, EIO});
    const Outcome outcome = runCaught(dir, mode);
    const std::string what = "mode " + std::to_string(mode);
    EXPECT_EQ(outcome.status, 1) << what;
    EXPECT_GT(hooks::threadsStarted(), 0) << what;
    ASSERT_GE(outcome.lines.size(), 3u) << what;
    const std::vector<std::string> tail(outcome.lines.end() - 3, outcome.lines.end());
    EXPECT_EQ(tail[1], "Error reading input file.") << what;
    EXPECT_EQ(tail[2], std::strerror(EIO)) << what;
    EXPECT_EQ(std::count(outcome.lines.begin(), outcome.lines.end(), "Error reading input file."), 1) << what;
  }
  hooks::setThreadFaults({});
}

// Drops a file from the page cache, so that a run reads it as cold.
void evict(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// A run whose output cannot be written (a full disk) ends within a step of
// its reader, also with a cold input: it reads no more than the ring
// holds, not the whole input.
TEST(ThreadsTest, FailedRunStopsReadingAhead) {
  if (processorsForThreads() < 2) GTEST_SKIP() << "this process may run on one processor only";
  TempDir dir;
  const int64_t length = int64_t{32} * 1024 * 1024;
  writeFile(dir.file("in.raw"), seededBytes(static_cast<size_t>(length), 5));
  for (const int mode : {1, 3, 5, 7}) {
    evict(dir.file("in.raw"));
    hooks::setThreadFaults({});
    const std::string what = "mode " + std::to_string(mode);
    const int saved = silenceStandardOutput();
    const int status = runDriver({dir.file("in.raw"), "/dev/full", std::to_string(mode), "8192", "1024", "32"});
    restoreStandardOutput(saved);
    EXPECT_EQ(status, 1) << what;
    EXPECT_GT(hooks::threadsStarted(), 0) << what;
    // Modes 5 and 6 copy their kept rows first, a band at a time through
    // the engine where the kernel cannot copy to a device.
    EXPECT_LT(hooks::bytesRead(), length / 4) << what;
  }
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
