// Helpers for tests that work on real files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rasters.h"

namespace kestrix::test {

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

// The lines of a program's output, without their line ends (LF or CR LF).
std::vector<std::string> splitLines(const std::string& text);

// The result of running a program.
struct RunResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // POSIX: the signal that ended it, if one did
  std::vector<std::string> lines;
  std::string standardError;
};

// How a program is started, beyond the usual: in a new session with no
// controlling terminal (on Windows: no console), standard input from the
// null device, standard output through a pipe. Fields marked POSIX are
// refused on Windows.
struct RunOptions {
  std::string user;                          // POSIX: run as this user (the tests run as root)
  int64_t fileSizeLimit = -1;                // POSIX: RLIMIT_FSIZE, with SIGXFSZ at its default
  int64_t addressSpaceLimit = -1;            // POSIX: RLIMIT_AS
  int64_t openFileLimit = -1;                // POSIX: RLIMIT_NOFILE
  int standardInput = -1;                    // POSIX: this descriptor instead of the null device
  bool closeStandardInputAndOutput = false;  // POSIX: started with descriptors 0 and 1 closed
  std::string standardOutputFile;            // standard output into this file; the lines are read from it
  int timeoutSeconds = 60;                   // POSIX: then ended by SIGALRM, so that no test can hang
};

// Runs `program` with `arguments` in `directory`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const RunOptions& options = {});

// Whether this build runs under a sanitizer, which reserves terabytes of
// address space and so cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Standard output sent to the null device, and back; for the platform's
// process helpers.
int silenceStandardOutput();
void restoreStandardOutput(int saved);

// Runs the driver in this process, its console output discarded.
int runInProcess(const std::vector<std::string>& arguments);

}  // namespace kestrix::test
