// What the operating system can do to a run that the in-memory files cannot
// show: another process swapping names during the open or writing to the
// input during the run, signals and a full disk mid-run, inputs that are pipes, FIFOs or devices, closed
// standard descriptors, standard output on the output file, and a limit on
// the address space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end.h"
#include "png_builder.h"
#include "reference.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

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
      EXPECT_EQ(result.lines, kBanner + Lines{kSameNameText});
    }
  }
  stop(exchanger);
  EXPECT_EQ(damaged, 0) << "input damaged in " << damaged << " of " << runs << " runs";
  EXPECT_GT(runs, 50);
  RecordProperty("runs", runs);
  RecordProperty("refused", refused);
}

// The program started in `dir` in a session of its own, as runProgram
// starts it, but without waiting for it: its console goes to console.txt.
// The signals a test sends are at their defaults, whatever the runner has.
pid_t startProgram(const TempDir& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{KESTRIX_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::string console = dir.file("console.txt");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    const int text = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, 0);
    ::dup2(text, 1);
    ::dup2(text, 2);
    for (int extra = 3; extra < 1024; ++extra) ::close(extra);
    for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) ::signal(signalNumber, SIG_DFL);
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::alarm(120);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

Lines consoleOf(const TempDir& dir) {
  const Bytes text = readFile(dir.file("console.txt"));
  return splitLines(std::string(text.begin(), text.end()));
}

int64_t lengthOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

// Whether /proc/locks shows a lease on the file with inode `inode` held by
// process `holder`.
bool holdsLease(pid_t holder, ino_t inode) {
  FILE* locks = std::fopen("/proc/locks", "r");
  if (locks == nullptr) return false;
  char line[512];
  const std::string pid = " " + std::to_string(holder) + " ";
  const std::string file = ":" + std::to_string(inode) + " ";
  bool found = false;
  while (!found && std::fgets(line, sizeof line, locks) != nullptr) {
    const std::string text(line);
    found = text.find("LEASE") != std::string::npos && text.find(pid) != std::string::npos &&
            text.find(file) != std::string::npos;
  }
  std::fclose(locks);
  return found;
}

// Waits for the child; its exit status, or 128 + the signal that ended it.
int endOf(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Another process opens the input for writing while the run reads it, once
// the run holds its lease, and rewrites it or cuts it short. Every run then
// either made the turn of the input as it was before, or says that the
// input changed and leaves the output empty: never a mixed or partial
// output, whatever the timing, because the writer's open breaks the lease.
TEST(SystemFaultTest, WriterOpeningTheInputDuringTheRunGivesNoMixedOutput) {
  TempDir dir;
  const Geometry geometry{2048, 2048, 2, 0, 0};
  const Bytes first = seededBytes(2048 * 2048 * 2, 21);
  const Bytes second = seededBytes(2048 * 2048 * 2, 22);
  for (const bool cut : {false, true}) {
    for (int mode = 1; mode <= 7; ++mode) {
      const std::string what = std::string(cut ? "cut" : "rewritten") + ", mode " + std::to_string(mode);
      const Bytes turned = referenceRun(mode, geometry, first, false, false);
      int seen = 0;
      for (int attempt = 0; attempt < 20 && seen == 0; ++attempt) {
        writeFile(dir.file("in.raw"), first);
        struct stat input {};
        ASSERT_EQ(::stat(dir.file("in.raw").c_str(), &input), 0);
        const pid_t program = startProgram(dir, {"in.raw", "out.raw", std::to_string(mode), "2048", "2048", "16"});
        bool leased = false;
        int status = -1;
        for (;;) {
          leased = holdsLease(program, input.st_ino);
          if (leased || ::waitpid(program, &status, WNOHANG) == program) break;
        }
        if (!leased) continue;  // the run ended before it was seen
        ++seen;
        const int writer = ::open(dir.file("in.raw").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        if (cut) {
          ASSERT_EQ(::ftruncate(writer, 1024), 0);
        } else {
          ASSERT_EQ(::pwrite(writer, second.data(), second.size(), 0), static_cast<ssize_t>(second.size()));
        }
        ::close(writer);
        const int end = endOf(program);
        const Bytes output = readFile(dir.file("out.raw"));
        const Lines lines = consoleOf(dir);
        if (end == 0) {
          EXPECT_EQ(output, turned) << what << ": a mixed output reported as complete";
          continue;
        }
        EXPECT_EQ(end, 1) << what;
        ASSERT_GE(lines.size(), 2u) << what;
        const Lines last(lines.end() - 2, lines.end());
        // A cut may be met by a read before the run's end sees the writer.
        const Lines kChanged = {kReadErrorText, "The input file changed while it was read."};
        const Lines kCutShort = {kReadErrorText, "Unexpected end of file."};
        EXPECT_TRUE(last == kChanged || (cut && last == kCutShort)) << what << ": " << last.back();
        EXPECT_TRUE(output.empty()) << what;
      }
      EXPECT_GT(seen, 0) << what << ": no run was seen holding writers off";
    }
  }
}

// A signal that ends the process mid-run, sent while it is held stopped
// after its first write, so that the run cannot finish first: the output is
// empty when it has ended, and it ended by that very signal.
TEST(SystemFaultTest, SignalDuringTheRunEmptiesTheOutput) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds an asynchronous signal back until the thread it
  // landed on next calls into its runtime, and under load it has let a run
  // finish first: the plain and AddressSanitizer suites hold the program
  // to this.
  GTEST_SKIP() << "ThreadSanitizer delivers signals late";
#endif
  TempDir dir;
  const Bytes input = seededBytes(size_t{4096} * 4096 * 2, 23);
  writeFile(dir.file("in.raw"), input);
  struct Case {
    int signalNumber;
    const char* mode;
  };
  // A SIGBUS sent by a process during the quarter turn, whose mapped input
  // has a handler of its own, ends the run as any other.
  const Case kCases[] = {{SIGTERM, "7"}, {SIGINT, "7"},       {SIGHUP, "7"},
                         {SIGTERM, "1"}, {SIGRTMIN + 3, "2"}, {SIGBUS, "2"}};
  for (const Case& item : kCases) {
    const std::string what = "signal " + std::to_string(item.signalNumber) + ", mode " + item.mode;
    // A sanitizer's runtime that handles the signal itself (as it does
    // SIGBUS) reports it its own way; kestrix leaves it alone.
    struct sigaction present {};
    if (::sigaction(item.signalNumber, nullptr, &present) == 0 && present.sa_handler != SIG_DFL) continue;
    bool sent = false;
    for (int attempt = 0; attempt < 10 && !sent; ++attempt) {
      writeFile(dir.file("out.raw"), {});
      const pid_t program = startProgram(dir, {"in.raw", "out.raw", item.mode, "4096", "4096", "16"});
      int status = 0;
      bool ended = false;
      while (!ended && lengthOf(dir.file("out.raw")) <= 0) ended = ::waitpid(program, &status, WNOHANG) == program;
      if (ended) continue;
      ::kill(program, SIGSTOP);
      if (::waitpid(program, &status, WUNTRACED) != program || !WIFSTOPPED(status)) continue;  // it had ended
      sent = true;
      EXPECT_GT(lengthOf(dir.file("out.raw")), 0) << what;
      ::kill(program, item.signalNumber);
      ::kill(program, SIGCONT);
      EXPECT_EQ(endOf(program), 128 + item.signalNumber) << what;
      EXPECT_EQ(lengthOf(dir.file("out.raw")), 0) << what;
    }
    EXPECT_TRUE(sent) << what << ": every run ended before its first write was seen";
  }
  EXPECT_EQ(readFile(dir.file("in.raw")), input);
}

// A PNG's output is deflated in pieces on several threads; a signal at any
// moment of the run, sent from outside, must leave it empty all the same:
// the series sends SIGTERM at random times into runs on every processor
// this process has, and every run the signal ended has an empty output, or
// the whole of it where the signal came once the run had closed it (a
// sanitizer's checks at the exit make that moment long).
TEST(SystemFaultTest, SignalAtAnyMomentOfAThreadedPngRunEmptiesTheOutput) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer delivers signals late";
#endif
  TempDir dir;
  constexpr uint32_t kSide = 3072;
  writeFile(dir.file("in.png"), simplePng(kSide, kSide, 16, 0, seededBytes(size_t{kSide} * kSide * 2, 41), 2));
  // How long an undisturbed run takes, for the times the signal is sent
  // at, and the whole output of each mode.
  Bytes whole[3];
  auto microseconds = std::chrono::microseconds::rep{1};
  for (const int mode : {1, 2}) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(endOf(startProgram(dir, {"in.png", "out.png", std::to_string(mode)})), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    microseconds = std::max(microseconds, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    whole[mode] = readFile(dir.file("out.png"));
  }
  std::mt19937 random(7);
  int signalled = 0;
  int partial = 0;
  for (int attempt = 0; attempt < 200 && signalled < 40; ++attempt) {
    writeFile(dir.file("out.png"), {});
    const int mode = attempt % 2 == 0 ? 1 : 2;
    const pid_t program = startProgram(dir, {"in.png", "out.png", std::to_string(mode)});
    std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<uint64_t>(microseconds)));
    ::kill(program, SIGTERM);
    if (endOf(program) != 128 + SIGTERM) continue;
    ++signalled;
    const Bytes output = readFile(dir.file("out.png"));
    if (!output.empty() && output != whole[mode]) ++partial;
  }
  EXPECT_GE(signalled, 40);
  EXPECT_EQ(partial, 0) << partial << " of " << signalled << " signalled runs left a partial output";
}

// The quarter turn reads a mapped input: one cut short under it, by a
// writer that had it open before the run began (so that no lease holds it
// off), is a read that fails, not a signal that ends the process. The cut
// comes while the run is held stopped after its first band went out.
TEST(SystemFaultTest, InputCutShortUnderTheQuarterTurnIsAReadFailure) {
  TempDir dir;
  const Bytes input = seededBytes(size_t{4096} * 4096 * 2, 25);
  bool cut = false;
  for (int attempt = 0; attempt < 10 && !cut; ++attempt) {
    writeFile(dir.file("in.raw"), input);
    writeFile(dir.file("out.raw"), {});
    const int writer = ::open(dir.file("in.raw").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const pid_t program = startProgram(dir, {"in.raw", "out.raw", "2", "4096", "4096", "16"});
    int status = 0;
    bool ended = false;
    while (!ended && lengthOf(dir.file("out.raw")) <= 0) ended = ::waitpid(program, &status, WNOHANG) == program;
    if (!ended) {
      ::kill(program, SIGSTOP);
      cut = ::waitpid(program, &status, WUNTRACED) == program && WIFSTOPPED(status);
    }
    if (cut) {
      ASSERT_EQ(::ftruncate(writer, static_cast<off_t>(input.size() / 2)), 0);
      ::kill(program, SIGCONT);
      EXPECT_EQ(endOf(program), 1);
      const Lines lines = consoleOf(dir);
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{kReadErrorText, "Unexpected end of file."}));
      EXPECT_EQ(lengthOf(dir.file("out.raw")), 0);
    }
    ::close(writer);
  }
  EXPECT_TRUE(cut) << "every run ended before its first write was seen";
}

// A disk that fills up during the run: a tmpfs of 1 MiB, as root may mount
// one. The run fails with the reason and the output is empty, freeing the
// space it took.
TEST(SystemFaultTest, FullDiskLeavesTheOutputEmpty) {
  TempDir dir;
  ::mkdir(dir.file("small").c_str(), 0700);
  if (::mount("tmpfs", dir.file("small").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs could be mounted here (root can)";
  }
  writeFile(dir.file("in.raw"), seededBytes(size_t{1024} * 1024 * 2, 24));
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = run(dir, {"in.raw", "small/out.raw", std::to_string(mode), "1024", "1024", "16"});
    EXPECT_EQ(result.exitStatus, 1) << mode;
    ASSERT_GE(result.lines.size(), 2u);
    EXPECT_EQ(Lines(result.lines.end() - 2, result.lines.end()), (Lines{kWriteErrorText, "No space left on device"}))
        << mode;
    EXPECT_EQ(lengthOf(dir.file("small/out.raw")), 0) << mode;
  }
  ::umount(dir.file("small").c_str());
}

const Lines kNotRegular = kBanner + Lines{kReadErrorText, kNotRegularText};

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
  const Lines expected = kBanner + Lines{kReadErrorText, "Illegal seek"};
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
    EXPECT_EQ(result.lines, kBanner + Lines{kConsoleIsOutputText}) << mode;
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
  const Lines expected = kBanner + Lines{"Input file: big.raw",
                                         "Output file: out.raw",
                                         "Filesize: 33554432",
                                         "bits per pixel: 32",
                                         "x: 1024",
                                         "y: 8192",
                                         "mode: 2",
                                         "header length: 0",
                                         "trailer length: 0",
                                         "",
                                         kNotEnoughMemoryText};
  EXPECT_EQ(result.lines, expected);
  EXPECT_TRUE(readFile(dir.file("out.raw")).empty());
}

}  // namespace
}  // namespace kestrix::test
