// The built program, run as a user runs it: in its own session, with no
// terminal and standard input from the null device, so that no key wait
// can hold a test up.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

using Lines = std::vector<std::string>;

Lines operator+(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

template <size_t N>
Lines linesOf(const char* const (&texts)[N]) {
  return Lines(std::begin(texts), std::end(texts));
}

const Lines kBanner = linesOf(texts::kBanner);

Lines summary(const std::string& input, const std::string& output, int64_t size, int bits, int x, int y, int mode,
              int header, int trailer) {
  return {"Input file: " + input,
          "Output file: " + output,
          "Filesize: " + std::to_string(size),
          "bits per pixel: " + std::to_string(bits),
          "x: " + std::to_string(x),
          "y: " + std::to_string(y),
          "mode: " + std::to_string(mode),
          "header length: " + std::to_string(header),
          "trailer length: " + std::to_string(trailer),
          ""};
}

const Lines kComplete = {"", texts::kComplete};

RunResult run(const TempDir& dir, const std::vector<std::string>& arguments) {
  return runProgram(KESTRIX_BINARY, arguments, dir.path());
}

// A 16 x 16 BMP of 16-bit pixels, 566 bytes, as a terrain editor exports it.
Bytes terrainBmp(int width = 16, int height = 16, int bits = 16) {
  const int pixelBytes = width * height * bits / 8;
  Bytes bytes = seededBytes(static_cast<size_t>(54 + pixelBytes), 42);
  const auto put = [&](size_t at, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(10, 4, 54);
  put(18, 4, static_cast<uint32_t>(width));
  put(22, 4, static_cast<uint32_t>(height));
  put(28, 2, static_cast<uint32_t>(bits));
  return bytes;
}

TEST(EndToEndTest, TypicalRunPrintsEveryLineInOrder) {
  TempDir dir;
  writeFile(dir.file("TERRAIN.BMP"), terrainBmp());
  const RunResult result = run(dir, {"TERRAIN.BMP", "out.bmp", "6"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines, kBanner + summary("terrain.bmp", "out.bmp", 566, 16, 16, 16, 6, 54, 0) +
                              Lines{texts::kProgressMirrorAcrossCenter} + kComplete);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(readFile(dir.file("out.bmp")).size(), 566u);
}

TEST(EndToEndTest, EveryModePrintsItsProgressLine) {
  const char* kProgress[] = {texts::kProgressHalfTurn,           texts::kProgressQuarterTurn,
                             texts::kProgressDiagonalTopLeft,    texts::kProgressDiagonalTopRight,
                             texts::kProgressRotateAcrossCenter, texts::kProgressMirrorAcrossCenter,
                             texts::kProgressMirrorEntire};
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp());
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = run(dir, {"t.bmp", "o.bmp", std::to_string(mode), "16", "16", "16", "54", "0", "ninth"});
    EXPECT_EQ(result.exitStatus, 0) << mode;
    EXPECT_EQ(result.lines, kBanner + summary("t.bmp", "o.bmp", 566, 16, 16, 16, mode, 54, 0) +
                                Lines{kProgress[mode - 1]} + kComplete);
  }
}

TEST(EndToEndTest, HelpScreenForFewerThanThreeArguments) {
  const Lines help = kBanner + linesOf(texts::kHelpIntroduction) + linesOf(texts::kHelpUsage);
  TempDir dir;
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"in.bmp"}, {"in.bmp", "out.bmp"}}) {
    const RunResult result = run(dir, arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.lines, help);
    EXPECT_EQ(result.standardError, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// What a refusal leaves of an output file that held data before the run.
enum class Output { kUntouched, kEmpty, kWritten };

struct RefusalCase {
  const char* what;
  std::vector<std::string> arguments;
  Lines printed;  // below the banner
  Output output;  // of the file out.raw, which holds data beforehand
};

// The summary of a run on the 1000-byte in.raw of the table below.
Lines rawSummary(int bits, int x, int y, int mode, int header, int trailer) {
  return summary("in.raw", "out.raw", 1000, bits, x, y, mode, header, trailer);
}

const RefusalCase kRefusals[] = {
    {"names differing in case", {"in.raw", "IN.RAW", "1"}, {texts::kSameName}, Output::kUntouched},
    {"input missing",
     {"missing.raw", "out.raw", "1"},
     {"File open error: 2", texts::kOpenNotFound},
     Output::kUntouched},
    {"output directory missing",
     {"in.raw", "no/such/dir/out.raw", "1"},
     {"File open error: 2", texts::kOpenNotFound},
     Output::kUntouched},
    {"output is a directory", {"in.raw", "subdir", "1"}, {"File open error: 21", ""}, Output::kUntouched},
    {"mode 0", {"in.raw", "out.raw", "0", "10", "10", "8"}, {texts::kBadMode}, Output::kEmpty},
    {"mode 8", {"in.raw", "out.raw", "8", "10", "10", "8"}, {texts::kBadMode}, Output::kEmpty},
    {"mode -1", {"in.raw", "out.raw", "-1", "10", "10", "8"}, {texts::kBadMode}, Output::kEmpty},
    {"mode a word", {"in.raw", "out.raw", "half", "10", "10", "8"}, {texts::kBadMode}, Output::kEmpty},
    {"a wrong mode wins over wrong bits",
     {"in.raw", "out.raw", "9", "10", "10", "7"},
     {texts::kBadMode},
     Output::kEmpty},
    {"raw input without geometry", {"in.raw", "out.raw", "1"}, {texts::kBadBitsPerPixel}, Output::kEmpty},
    {"bits 12", {"in.raw", "out.raw", "1", "10", "10", "12"}, {texts::kBadBitsPerPixel}, Output::kEmpty},
    {"mode 2 with x 0", {"in.raw", "out.raw", "2", "0", "10", "8"}, {texts::kSizeTooSmall}, Output::kEmpty},
    {"mode 7 with y -3", {"in.raw", "out.raw", "7", "100", "-3", "8"}, {texts::kSizeTooSmall}, Output::kEmpty},
    {"width 8193",
     {"in.raw", "out.raw", "1", "8193", "1", "8"},
     rawSummary(8, 8193, 1, 1, 0, 0) + Lines{texts::kSizeTooLarge},
     Output::kEmpty},
    {"height 2147483647 from 30 digits",
     {"in.raw", "out.raw", "3", "10", "999999999999999999999999999999", "8"},
     rawSummary(8, 10, 2147483647, 3, 0, 0) + Lines{texts::kSizeTooLarge},
     Output::kEmpty},
    {"one byte too few for the geometry",
     {"in.raw", "out.raw", "5", "10", "10", "8", "1", "0"},
     rawSummary(8, 10, 10, 5, 1, 0) +
         Lines{std::string(texts::kSizeEquationStart) + "101)", std::string(texts::kSizeEquationSecond) + "1000)."},
     Output::kEmpty},
    {"lengths that a 32-bit sum would wrap to the file's size",
     {"in.raw", "out.raw", "6", "8192", "8192", "32", "2147483647", "1879049193"},
     rawSummary(32, 8192, 8192, 6, 2147483647, 1879049193) +
         Lines{std::string(texts::kSizeEquationStart) + "4294968296)",
               std::string(texts::kSizeEquationSecond) + "1000)."},
     Output::kEmpty},
    {"width 2147483647",
     {"in.raw", "out.raw", "1", "2147483647", "1", "8"},
     rawSummary(8, 2147483647, 1, 1, 0, 0) + Lines{texts::kSizeTooLarge},
     Output::kEmpty},
    {"width -2147483648 from 30 digits in mode 4",
     {"in.raw", "out.raw", "4", "-999999999999999999999999999999", "1", "8"},
     {texts::kSizeTooSmall},
     Output::kEmpty},
    {"zero height in mode 3", {"in.raw", "out.raw", "3", "10", "0", "8"}, {texts::kSizeTooSmall}, Output::kEmpty},
    {"a 30-digit bits per pixel",
     {"in.raw", "out.raw", "1", "1", "1", "000000000000000000000000000016"},
     rawSummary(16, 1, 1, 1, 0, 0),
     Output::kWritten},
    {"negative header",
     {"in.raw", "out.raw", "4", "10", "10", "8", "-100", "100"},
     rawSummary(8, 10, 10, 4, -100, 100) + Lines{texts::kNegativeLengths},
     Output::kEmpty},
    {"negative trailer in mode 1",
     {"in.raw", "out.raw", "1", "0", "0", "8", "0", "-1"},
     rawSummary(8, 0, 0, 1, 0, -1) + Lines{texts::kNegativeLengths},
     Output::kEmpty},
    {"mode 1 with header and trailer longer than the file",
     {"in.raw", "out.raw", "1", "0", "0", "8", "600", "401"},
     rawSummary(8, 0, 0, 1, 600, 401) + Lines{texts::kLengthsBeyondFile},
     Output::kEmpty},
};

TEST(EndToEndTest, RefusalsPrintTheirMessageAndLeaveTheOutputAsPromised) {
  const Bytes input = seededBytes(1000, 1);
  const Bytes previous = seededBytes(77, 2);
  for (const auto& item : kRefusals) {
    TempDir dir;
    writeFile(dir.file("in.raw"), input);
    writeFile(dir.file("out.raw"), previous);
    std::filesystem::create_directory(dir.file("subdir"));
    const RunResult result = run(dir, item.arguments);
    const bool completes = item.output == Output::kWritten;
    EXPECT_EQ(result.exitStatus, completes ? 0 : 1) << item.what;
    const Lines ending = completes ? Lines{texts::kProgressHalfTurn} + kComplete : Lines{};
    EXPECT_EQ(result.lines, kBanner + item.printed + ending) << item.what;
    EXPECT_EQ(result.standardError, "") << item.what;
    EXPECT_EQ(readFile(dir.file("in.raw")), input) << item.what;
    const std::string outputName = item.arguments[1] == "out.raw" ? "out.raw" : "";
    if (item.output == Output::kWritten) continue;  // a run that goes through, in the same table
    if (item.output == Output::kEmpty) {
      EXPECT_TRUE(fileExists(dir.file(outputName))) << item.what;
      EXPECT_EQ(readFile(dir.file(outputName)).size(), 0u) << item.what;
    } else {
      EXPECT_EQ(readFile(dir.file("out.raw")), previous) << item.what;
    }
  }
}

TEST(EndToEndTest, ModeArgumentReadLeniently) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp());
  const RunResult result = run(dir, {"t.bmp", "o.bmp", "3x"});
  EXPECT_EQ(result.exitStatus, 0);
  ASSERT_GE(result.lines.size(), 18u);
  EXPECT_EQ(result.lines[13], "mode: 3");
  EXPECT_EQ(result.lines[17], texts::kProgressDiagonalTopLeft);
}

TEST(EndToEndTest, ModeOneTakesAnyWidthAndHeight) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(1000, 3));
  const RunResult result = run(dir, {"in.raw", "out.raw", "1", "-5", "0", "8"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines, kBanner + summary("in.raw", "out.raw", 1000, 8, -5, 0, 1, 0, 0) +
                              Lines{texts::kProgressHalfTurn} + kComplete);
}

TEST(EndToEndTest, LargestAdmittedSizePasses) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(8192 * 2, 4));
  const RunResult result = run(dir, {"in.raw", "out.raw", "7", "8192", "2", "8"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines.back(), texts::kComplete);
}

// Another name of the input must be refused before the output is opened,
// or its truncation would destroy the input.
TEST(EndToEndTest, SameFileUnderAnotherNameIsRefused) {
  TempDir dir;
  const Bytes input = terrainBmp();
  writeFile(dir.file("a.bmp"), input);
  ASSERT_EQ(::link(dir.file("a.bmp").c_str(), dir.file("hard.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("a.bmp", dir.file("soft.bmp").c_str()), 0);
  std::filesystem::create_directory(dir.file("sub"));
  const std::vector<std::vector<std::string>> kNames = {
      {"a.bmp", "hard.bmp"}, {"a.bmp", "soft.bmp"},        {"soft.bmp", "a.bmp"},
      {"a.bmp", "./a.bmp"},  {"a.bmp", dir.file("a.bmp")}, {dir.file("a.bmp"), "sub/../a.bmp"},
  };
  for (const auto& names : kNames) {
    for (const char* mode : {"1", "2", "7"}) {
      const RunResult result = run(dir, {names[0], names[1], mode});
      EXPECT_EQ(result.exitStatus, 1) << names[0] << " " << names[1];
      EXPECT_EQ(result.lines, kBanner + Lines{texts::kSameName}) << names[0] << " " << names[1];
      EXPECT_EQ(readFile(dir.file("a.bmp")), input) << names[0] << " " << names[1];
    }
  }
}

TEST(EndToEndTest, FullDiskIsReportedForEveryMode) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp());
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = run(dir, {"t.bmp", "/dev/full", std::to_string(mode)});
    EXPECT_EQ(result.exitStatus, 1) << mode;
    ASSERT_GE(result.lines.size(), 2u);
    const Lines last(result.lines.end() - 2, result.lines.end());
    EXPECT_EQ(last, (Lines{texts::kWriteError, "No space left on device"})) << mode;
    EXPECT_EQ(result.standardError, "");
  }
}

// Standard output into a pipe whose reader has gone, as with `| head -1`:
// the console's errors are ignored and the run still completes.
TEST(EndToEndTest, ClosedStandardOutputDoesNotStopTheRun) {
  TempDir dir;
  const Bytes input = seededBytes(3 * 1024 * 1024 + 54, 8);
  writeFile(dir.file("in.raw"), input);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // nobody will read
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::dup2(out[1], 1);
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(KESTRIX_BINARY, KESTRIX_BINARY, "in.raw", "out.raw", "1", "0", "0", "8", "54", "0",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const Bytes output = readFile(dir.file("out.raw"));
  ASSERT_EQ(output.size(), input.size());
  EXPECT_EQ(output[54], input.back());
}

// A file over 2 GiB (sparse, so that it costs no space) shows its real
// length in the summary and in the size message.
TEST(EndToEndTest, FileOverTwoGibibytesShowsItsRealLength) {
  TempDir dir;
  const int64_t length = (int64_t{1} << 31) + 5;
  writeFile(dir.file("in.raw"), Bytes{});
  ASSERT_EQ(::truncate(dir.file("in.raw").c_str(), length), 0);
  const RunResult result = run(dir, {"in.raw", "out.raw", "2", "10", "10", "8"});
  EXPECT_EQ(result.exitStatus, 1);
  const Lines sizeMessage = {std::string(texts::kSizeEquationStart) + "100)",
                             std::string(texts::kSizeEquationSecond) + "2147483653)."};
  EXPECT_EQ(result.lines, kBanner + summary("in.raw", "out.raw", length, 8, 10, 10, 2, 0, 0) + sizeMessage);
}

// Headers that claim more than the file holds, or nothing at all.
TEST(EndToEndTest, HeadersThatDoNotFitTheFileAreRefused) {
  TempDir dir;
  Bytes truncated = terrainBmp();
  truncated.resize(300);
  writeFile(dir.file("short.bmp"), truncated);
  writeFile(dir.file("empty.bmp"), Bytes{});
  Bytes huge = terrainBmp();
  huge[10] = 0xff;  // bfOffBits 0x7fffff.. : a header longer than any file
  huge[11] = 0xff;
  huge[12] = 0xff;
  huge[13] = 0x7f;
  writeFile(dir.file("huge.bmp"), huge);

  RunResult result = run(dir, {"short.bmp", "o.bmp", "2"});
  EXPECT_EQ(result.exitStatus, 1);
  const Lines sizeMessage = {std::string(texts::kSizeEquationStart) + "566)",
                             std::string(texts::kSizeEquationSecond) + "300)."};
  EXPECT_EQ(result.lines, kBanner + summary("short.bmp", "o.bmp", 300, 16, 16, 16, 2, 54, 0) + sizeMessage);
  result = run(dir, {"empty.bmp", "o.bmp", "1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines, kBanner + Lines{texts::kBadBitsPerPixel});
  result = run(dir, {"huge.bmp", "o.bmp", "1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines.back(), texts::kLengthsBeyondFile);
  result = run(dir, {"huge.bmp", "o.bmp", "6"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines.back(), std::string(texts::kSizeEquationSecond) + "566).");
  EXPECT_EQ(readFile(dir.file("short.bmp")), truncated);
  EXPECT_EQ(readFile(dir.file("huge.bmp")), huge);
}

// A file-size limit below the output's size: every write past it fails
// with EFBIG (SIGXFSZ ignored), and each mode must say so.
TEST(EndToEndTest, FileSizeLimitIsReportedForEveryMode) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp(64, 64));
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = runProgram(KESTRIX_BINARY, {"t.bmp", "o.bmp", std::to_string(mode)}, dir.path(), "", 4096);
    EXPECT_EQ(result.exitStatus, 1) << mode;
    ASSERT_GE(result.lines.size(), 2u);
    const Lines last(result.lines.end() - 2, result.lines.end());
    EXPECT_EQ(last, (Lines{texts::kWriteError, "File too large"})) << mode;
    EXPECT_EQ(result.standardError, "");
  }
}

// Permission failures need a user whom the permissions bind: as root the
// tests run the program as "nobody".
std::string unprivilegedUser() {
  if (::geteuid() != 0) return "";
  if (::access("/usr/bin/setpriv", X_OK) != 0 || ::getpwnam("nobody") == nullptr) return "none";
  return "nobody";
}

TEST(EndToEndTest, PermissionDeniedIsReported) {
  const std::string user = unprivilegedUser();
  if (user == "none") GTEST_SKIP() << "running as root without setpriv: no unprivileged user to run as";
  TempDir dir;
  // The program runs from a copy inside the test's directory, which the
  // unprivileged user can reach wherever the build lies.
  const std::string program = dir.file("kestrix");
  std::filesystem::copy_file(KESTRIX_BINARY, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  std::filesystem::create_directory(dir.file("locked"));
  writeFile(dir.file("t.bmp"), terrainBmp());
  writeFile(dir.file("secret.bmp"), terrainBmp());
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);  // no one may create files in it
  ASSERT_EQ(::chmod(dir.file("t.bmp").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.file("secret.bmp").c_str(), 0), 0);  // no one may read it
  const Lines denied = kBanner + Lines{"File open error: 13", texts::kOpenPermission};

  RunResult result = runProgram(program, {"t.bmp", "locked/out.bmp", "1"}, dir.path(), user);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines, denied);
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(fileExists(dir.file("locked/out.bmp")));

  result = runProgram(program, {"secret.bmp", "out.bmp", "1"}, dir.path(), user);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines, denied);
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(fileExists(dir.file("out.bmp")));
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0755), 0);  // so that the directory can be removed
}

}  // namespace
}  // namespace kestrix::test
