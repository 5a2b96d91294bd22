// What the operating system can do to a run that the in-memory files cannot
// show: another process swapping names during the open or rewriting the
// input during the run, inputs that are pipes, FIFOs or devices, closed
// standard descriptors, standard output on the output file, and a limit on
// the address space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "reference.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

const Lines kBannerLines = {"",
                            "Kestrix beta 0.80.",
                            "",
                            "DISCALIMER: The author is not responsible for any damage or losses of any kind",
                            "caused by the use of this program. Usage of this program indicates acceptance",
                            "of these terms.",
                            ""};

// A process that exchanges two names, atomically, as fast as it can, until
// it is killed.
pid_t startExchanging(const std::string& first, const std::string& second) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
  }
  return child;
}

void stop(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// The output's name is, from one instant to the next, a regular file or a
// symbolic link to the input. Whatever the run saw at its checks, the file
// it opened must not be the input, or nothing may be written to it.
TEST(SystemFaultTest, OutputNameSwappedForALinkToTheInputNeverTouchesTheInput) {
  TempDir dir;
  const Bytes input = seededBytes(64 * 32 * 2, 17);
  writeFile(dir.file("in.raw"), input);
  writeFile(dir.file("out.raw"), {});
  ASSERT_EQ(::symlink("in.raw", dir.file("link").c_str()), 0);
  const pid_t exchanger = startExchanging(dir.file("out.raw"), dir.file("link"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int runs = 0;
  int damaged = 0;
  int refused = 0;
  for (; runs < 600 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const char* mode = runs % 2 == 0 ? "1" : "7";
    const RunResult result = run(dir, {"in.raw", "out.raw", mode, "64", "32", "16", "0", "0"});
    if (readFile(dir.file("in.raw")) != input) {
      ++damaged;
      writeFile(dir.file("in.raw"), input);
    }
    if (result.exitStatus != 0) {
      ++refused;
      EXPECT_EQ(result.lines, kBannerLines + Lines{"Input filename and output filename cannot be the same."});
    }
  }
  stop(exchanger);
  EXPECT_EQ(damaged, 0) << "input damaged in " << damaged << " of " << runs << " runs";
  EXPECT_GT(runs, 50);
  RecordProperty("runs", runs);
  RecordProperty("refused", refused);
}

// A process that writes `first` and `second` over the file in place, one
// after the other, as fast as it can, until it is killed.
pid_t startRewriting(const std::string& path, const Bytes& first, const Bytes& second) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int file = ::open(path.c_str(), O_WRONLY);
    for (;;) {
      (void)::pwrite(file, first.data(), first.size(), 0);
      (void)::pwrite(file, second.data(), second.size(), 0);
    }
  }
  return child;
}

// While another process rewrites the input in place with two versions of
// it, every run in every mode either makes the turn of one version or says
// that the input changed and leaves the output empty: never a mix.
TEST(SystemFaultTest, InputRewrittenDuringTheRunGivesNoMixedOutput) {
  TempDir dir;
  const Geometry geometry{512, 512, 2, 0, 0};
  const Bytes first = seededBytes(512 * 512 * 2, 21);
  const Bytes second = seededBytes(512 * 512 * 2, 22);
  writeFile(dir.file("in.raw"), first);
  std::vector<Bytes> turns;  // mode m: turns[2 (m - 1)] of the first, then of the second
  for (int mode = 1; mode <= 7; ++mode) {
    turns.push_back(referenceRun(mode, geometry, first, false, false));
    turns.push_back(referenceRun(mode, geometry, second, false, false));
  }
  const pid_t rewriter = startRewriting(dir.file("in.raw"), first, second);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int runs = 0;
  int mixed = 0;
  int refused = 0;
  for (; runs < 700 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const int mode = runs % 7 + 1;
    const RunResult result = run(dir, {"in.raw", "out.raw", std::to_string(mode), "512", "512", "16"});
    const Bytes output = readFile(dir.file("out.raw"));
    if (result.exitStatus == 0) {
      if (output != turns[2 * (mode - 1)] && output != turns[2 * (mode - 1) + 1]) ++mixed;
      continue;
    }
    ++refused;
    ASSERT_GE(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[result.lines.size() - 2], "Error reading input file.") << "mode " << mode;
    EXPECT_EQ(result.lines.back(), "The input file changed while it was read.") << "mode " << mode;
    EXPECT_TRUE(output.empty()) << "mode " << mode;
  }
  stop(rewriter);
  EXPECT_EQ(mixed, 0) << "a mixed output reported as complete in " << mixed << " of " << runs << " runs";
  EXPECT_GT(refused, 0) << "the rewriting never reached a run";
  EXPECT_GT(runs, 50);
  RecordProperty("runs", runs);
  RecordProperty("refused", refused);
}

const Lines kNotRegular = kBannerLines + Lines{"Error reading input file.", "Not a regular file."};

void expectRefusedAsNotRegular(const RunResult& result, const TempDir& dir, const std::string& what) {
  EXPECT_EQ(result.exitStatus, 1) << what;
  EXPECT_EQ(result.signal, 0) << what;
  EXPECT_EQ(result.lines, kNotRegular) << what;
  EXPECT_TRUE(fileExists(dir.file("out.raw"))) << what;
  EXPECT_TRUE(readFile(dir.file("out.raw")).empty()) << what;
}

TEST(SystemFaultTest, PipeAsInputIsRefused) {
  for (const char* mode : {"1", "2"}) {
    TempDir dir;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const Bytes data = seededBytes(16 * 16 * 2, 3);
    ASSERT_EQ(::write(pipeEnds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(pipeEnds[1]);
    RunOptions fromPipe;
    fromPipe.standardInput = pipeEnds[0];
    const RunResult result =
        runProgram(KESTRIX_BINARY, {"/dev/stdin", "out.raw", mode, "16", "16", "16"}, dir.path(), fromPipe);
    ::close(pipeEnds[0]);
    expectRefusedAsNotRegular(result, dir, std::string("pipe, mode ") + mode);
  }
}

// A regular file as standard input is a regular file.
TEST(SystemFaultTest, StandardInputFromARegularFileRuns) {
  TempDir dir;
  const Bytes data = seededBytes(16 * 16, 4);
  writeFile(dir.file("in.raw"), data);
  RunOptions fromFile;
  fromFile.standardInput = ::open(dir.file("in.raw").c_str(), O_RDONLY);
  const RunResult result =
      runProgram(KESTRIX_BINARY, {"/dev/stdin", "out.raw", "1", "16", "16", "8"}, dir.path(), fromFile);
  ::close(fromFile.standardInput);
  EXPECT_EQ(result.exitStatus, 0);
  const Bytes output = readFile(dir.file("out.raw"));
  EXPECT_EQ(Bytes(output.rbegin(), output.rend()), data);
}

TEST(SystemFaultTest, FifoAsInputIsRefusedWithOrWithoutAWriter) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("map.raw").c_str(), 0600), 0);
  // No writer: the open must not wait for one.
  RunOptions bounded;
  bounded.timeoutSeconds = 10;
  expectRefusedAsNotRegular(
      runProgram(KESTRIX_BINARY, {"map.raw", "out.raw", "1", "16", "16", "16"}, dir.path(), bounded), dir,
      "FIFO without a writer");

  const pid_t writer = ::fork();
  if (writer == 0) {
    ::signal(SIGPIPE, SIG_IGN);
    const int fifo = ::open(dir.file("map.raw").c_str(), O_WRONLY);
    const Bytes data = seededBytes(512, 5);
    (void)!::write(fifo, data.data(), data.size());
    ::_exit(0);
  }
  expectRefusedAsNotRegular(
      runProgram(KESTRIX_BINARY, {"map.raw", "out.raw", "1", "16", "16", "16"}, dir.path(), bounded), dir,
      "FIFO with a writer");
  stop(writer);
}

// A .bmp name reads its header first, and that read gives its own reason.
TEST(SystemFaultTest, FifoWithABmpNameReportsItsHeaderRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("map.bmp").c_str(), 0600), 0);
  RunOptions bounded;
  bounded.timeoutSeconds = 10;
  const RunResult result = runProgram(KESTRIX_BINARY, {"map.bmp", "out.raw", "1"}, dir.path(), bounded);
  EXPECT_EQ(result.exitStatus, 1);
  const Lines expected = kBannerLines + Lines{"Error reading input file.", "Illegal seek"};
  EXPECT_EQ(result.lines, expected);
}

TEST(SystemFaultTest, DevicesAndDirectoriesAsInputAreRefused) {
  // procfs calls its files regular, with length 0, and has bytes to read.
  for (const char* input : {"/dev/zero", "/dev/null", "/proc/self/status", "."}) {
    TempDir dir;
    // Geometry 0 0: mode 1 would turn whatever length the file claims.
    expectRefusedAsNotRegular(run(dir, {input, "out.raw", "1", "0", "0", "16"}), dir, input);
  }
}

// Started with standard input and output closed, as some schedulers start
// programs: the output must not take descriptor 1 and receive the console.
TEST(SystemFaultTest, ClosedStandardDescriptorsKeepConsoleTextOutOfTheOutput) {
  TempDir dir;
  const Bytes input = seededBytes(4 * 4, 6);
  writeFile(dir.file("in.raw"), input);
  RunOptions closed;
  closed.closeStandardInputAndOutput = true;
  const RunResult result = runProgram(KESTRIX_BINARY, {"in.raw", "out.raw", "1", "4", "4", "8"}, dir.path(), closed);
  EXPECT_EQ(result.exitStatus, 0);
  const Bytes output = readFile(dir.file("out.raw"));
  EXPECT_EQ(Bytes(output.rbegin(), output.rend()), input);
}

// /dev/stdout names the file that standard output goes to: refused before
// anything is truncated, so the console text stays whole.
TEST(SystemFaultTest, DevStdoutOnARegularFileIsRefused) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(16 * 16, 7));
  RunOptions toFile;
  toFile.standardOutputFile = dir.file("console.txt");
  for (const char* mode : {"1", "2", "7"}) {
    const RunResult result =
        runProgram(KESTRIX_BINARY, {"in.raw", "/dev/stdout", mode, "16", "16", "8"}, dir.path(), toFile);
    EXPECT_EQ(result.exitStatus, 1) << mode;
    EXPECT_EQ(result.lines, kBannerLines + Lines{"Output file and console output cannot be the same."}) << mode;
  }
}

// The null device is no regular file: as output with standard output on it
// too, the run goes on as ever.
TEST(SystemFaultTest, DevNullAsOutputAndConsoleStillRuns) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(16 * 16, 8));
  RunOptions toNull;
  toNull.standardOutputFile = "/dev/null";
  for (const char* mode : {"1", "2", "5"}) {
    const RunResult result =
        runProgram(KESTRIX_BINARY, {"in.raw", "/dev/null", mode, "16", "16", "8"}, dir.path(), toNull);
    EXPECT_EQ(result.exitStatus, 0) << mode;
    EXPECT_EQ(result.signal, 0) << mode;
  }
}

// Under an address-space limit the program still starts and turns a small
// file; a quarter turn whose band does not fit is refused in words, after
// the checks and before the progress line, with the output left empty.
TEST(SystemFaultTest, AddressSpaceLimitRefusesTheBandNotTheProgram) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer reserves terabytes of address space";
  TempDir dir;
  writeFile(dir.file("small.raw"), seededBytes(16 * 16 * 2, 9));
  // 1024 x 8192 pixels of 4 bytes: the quarter turn's band is 32 MiB. The
  // file is sparse; it is never read.
  {
    const int big = ::open(dir.file("big.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(big, 0);
    ASSERT_EQ(::ftruncate(big, int64_t{1024} * 8192 * 4), 0);
    ::close(big);
  }
  RunOptions limited;
  limited.addressSpaceLimit = int64_t{24} * 1024 * 1024;

  RunResult result = runProgram(KESTRIX_BINARY, {"small.raw", "out.raw", "1", "16", "16", "16"}, dir.path(), limited);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines.back(), "Rotation complete.");

  result = runProgram(KESTRIX_BINARY, {"big.raw", "out.raw", "2", "1024", "8192", "32"}, dir.path(), limited);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 1);
  const Lines expected = kBannerLines + Lines{"Input file: big.raw",
                                              "Output file: out.raw",
                                              "Filesize: 33554432",
                                              "bits per pixel: 32",
                                              "x: 1024",
                                              "y: 8192",
                                              "mode: 2",
                                              "header length: 0",
                                              "trailer length: 0",
                                              "",
                                              "Not enough memory."};
  EXPECT_EQ(result.lines, expected);
  EXPECT_TRUE(readFile(dir.file("out.raw")).empty());
}

}  // namespace
}  // namespace kestrix::test
