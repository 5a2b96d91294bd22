// Helpers for tests that work on real files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::test {

using Bytes = std::vector<uint8_t>;

// A UTF-8 file name as the system's own path, so that names outside the
// ANSI code page work on Windows too.
std::filesystem::path nativePath(const std::string& utf8);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);

// `count` bytes from a seeded generator, so that misplaced bytes show.
Bytes seededBytes(size_t count, uint32_t seed);

// The lines of a program's output, without their line ends (LF or CR LF).
std::vector<std::string> splitLines(const std::string& text);

// The result of running a program.
struct RunResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::vector<std::string> lines;
  std::string standardError;
};

// Runs `program` with `arguments` in `directory`, in a new session with no
// controlling terminal (on Windows: no console) and standard input from
// the null device. POSIX only: `user` other than empty runs it as that user
// (the tests run as root), and `fileSizeLimit` sets RLIMIT_FSIZE.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const std::string& user = "", int64_t fileSizeLimit = -1);

// Standard output sent to the null device, and back; for the platform's
// process helpers.
int silenceStandardOutput();
void restoreStandardOutput(int saved);

// Runs the driver in this process, its console output discarded.
int runInProcess(const std::vector<std::string>& arguments);

}  // namespace kestrix::test
