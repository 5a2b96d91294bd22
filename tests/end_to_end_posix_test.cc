// End-to-end cases that need POSIX: symbolic links, /dev/full, a file-size
// limit, another user, a pipe with no reader, an append-only file and a
// socket.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

// A symbolic link to the input, either way round, is the input too.
TEST(EndToEndTest, SymbolicLinkToTheInputIsRefused) {
  TempDir dir;
  const Bytes input = terrainBmp();
  writeFile(dir.file("a.bmp"), input);
  ASSERT_EQ(::symlink("a.bmp", dir.file("soft.bmp").c_str()), 0);
  const std::vector<std::vector<std::string>> kNames = {{"a.bmp", "soft.bmp"}, {"soft.bmp", "a.bmp"}};
  expectEveryPairRefusedAsTheSameFile(dir, kNames, input);
}

TEST(EndToEndTest, FullDiskIsReportedForEveryMode) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp());
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = run(dir, {"t.bmp", "/dev/full", std::to_string(mode)});
    EXPECT_EQ(result.exitStatus, 1) << mode;
    ASSERT_GE(result.lines.size(), 2u);
    const Lines last(result.lines.end() - 2, result.lines.end());
    EXPECT_EQ(last, (Lines{kWriteErrorText, "No space left on device"})) << mode;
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

// A file-size limit below the output's size, with SIGXFSZ at its default,
// which would end the process with no word: every write past the limit
// must fail with EFBIG instead, and each mode must say so.
TEST(EndToEndTest, FileSizeLimitIsReportedForEveryMode) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp(64, 64));
  RunOptions limited;
  limited.fileSizeLimit = 4096;
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = runProgram(KESTRIX_BINARY, {"t.bmp", "o.bmp", std::to_string(mode)}, dir.path(), limited);
    EXPECT_EQ(result.exitStatus, 1) << mode;
    ASSERT_GE(result.lines.size(), 2u);
    const Lines last(result.lines.end() - 2, result.lines.end());
    EXPECT_EQ(last, (Lines{kWriteErrorText, "File too large"})) << mode;
    EXPECT_EQ(result.standardError, "");
  }
}

// A raster of a few megabytes, whose reads every mode makes ahead of its
// writes where there are processors for it. Writes fail late (a limit past
// three quarters of the file) or early (a limit near its start, a full
// disk), and the run reports one failure, with the reason, after the
// progress line.
TEST(EndToEndTest, WriteFailureEarlyOrLateIsReportedOnce) {
  TempDir dir;
  constexpr int64_t kFileBytes = int64_t{2048} * 1031 * 2;
  writeFile(dir.file("in.raw"), seededBytes(static_cast<size_t>(kFileBytes), 4));
  struct Case {
    const char* what;
    const char* output;
    int64_t fileSizeLimit;
    Lines failure;
  };
  const Case kCases[] = {
      {"late", "out.raw", kFileBytes / 4 * 3, {kWriteErrorText, "File too large"}},
      {"early", "out.raw", kFileBytes / 8, {kWriteErrorText, "File too large"}},
      {"full disk", "/dev/full", -1, {kWriteErrorText, "No space left on device"}},
  };
  const std::pair<int, const char*> kModes[] = {{1, "Rotating 180 degrees."},
                                                {2, "Rotating 90 degrees."},
                                                {3, "Rotating across diagonal (top left to bottom right)."},
                                                {4, "Rotating across diagonal (top right to bottom left)."},
                                                {5, "Rotating across center horizontal."},
                                                {6, "Mirroring across center horizontal."},
                                                {7, "Mirroring entire terrain horizontally."}};
  for (const Case& item : kCases) {
    for (const auto& [mode, progress] : kModes) {
      RunOptions options;
      options.fileSizeLimit = item.fileSizeLimit;
      const RunResult result = runProgram(
          KESTRIX_BINARY, {"in.raw", item.output, std::to_string(mode), "2048", "1031", "16"}, dir.path(), options);
      EXPECT_EQ(result.exitStatus, 1) << item.what << ", mode " << mode;
      EXPECT_EQ(result.signal, 0) << item.what << ", mode " << mode;
      ASSERT_GE(result.lines.size(), 3u);
      const Lines last(result.lines.end() - 3, result.lines.end());
      EXPECT_EQ(last, Lines{progress} + item.failure) << item.what << ", mode " << mode;
      EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), kWriteErrorText), 1)
          << item.what << ", mode " << mode;
      EXPECT_EQ(result.standardError, "");
      // Whatever was written before the failure is gone again.
      if (std::string(item.output) == "out.raw") {
        EXPECT_TRUE(readFile(dir.file("out.raw")).empty()) << item.what << ", mode " << mode;
      }
    }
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
  const Lines denied = kBanner + Lines{"File open error: 13", kPermissionText};
  RunOptions asUser;
  asUser.user = user;

  RunResult result = runProgram(program, {"t.bmp", "locked/out.bmp", "1"}, dir.path(), asUser);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines, denied);
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(fileExists(dir.file("locked/out.bmp")));

  result = runProgram(program, {"secret.bmp", "out.bmp", "1"}, dir.path(), asUser);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines, denied);
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(fileExists(dir.file("out.bmp")));
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0755), 0);  // so that the directory can be removed
}

// An output marked append-only (`chattr +a`) cannot be opened to be
// rewritten: error 1, which the system does not describe, and the file
// keeps its bytes. Skipped where the file system or the user cannot mark it.
TEST(EndToEndTest, AppendOnlyOutputIsErrorOne) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(16, 3));
  const Bytes kept = seededBytes(40, 4);
  writeFile(dir.file("out.raw"), kept);
  const std::string mark = "chattr +a '" + dir.file("out.raw") + "' 2>/dev/null";
  if (std::system(mark.c_str()) != 0) GTEST_SKIP() << "chattr +a is not possible here";
  const RunResult result = run(dir, {"in.raw", "out.raw", "1", "4", "4", "8"});
  (void)std::system(("chattr -a '" + dir.file("out.raw") + "'").c_str());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines, kBanner + Lines({"File open error: 1", ""}));
  EXPECT_EQ(readFile(dir.file("out.raw")), kept);
}

// A socket is no file to open, as input or as output: error 6.
TEST(EndToEndTest, SocketIsErrorSix) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(16, 3));
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string path = dir.file("sock");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(server, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  for (const std::vector<std::string>& names : {std::vector<std::string>{"sock", "out.raw"}, {"in.raw", "sock"}}) {
    const RunResult result = run(dir, {names[0], names[1], "1", "4", "4", "8"});
    EXPECT_EQ(result.exitStatus, 1) << names[0];
    EXPECT_EQ(result.lines, kBanner + Lines({"File open error: 6", ""})) << names[0];
  }
  ::close(server);
}

}  // namespace
}  // namespace kestrix::test
