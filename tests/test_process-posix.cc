// Running the program under test on POSIX: fork and exec in a new session.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_files.h"

namespace kestrix::test {
namespace {

std::string readAll(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  return text;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const RunOptions& options) {
  std::vector<std::string> command;
  if (!options.user.empty()) {
    const struct passwd* account = ::getpwnam(options.user.c_str());
    if (account == nullptr) std::abort();
    // setpriv changes the ids and then executes the program in the same process, so the status and
    // signal collected below are still the program's own.
    command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(account->pw_uid),
               "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--"};
  }
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of command, which must not change from here until execv.
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::string errorPath = (std::filesystem::temp_directory_path() / "kestrix-stderr-XXXXXX").string();
  // mkstemp writes the chosen name over the X's in errorPath, so the later read and removal use
  // the real one.
  const int error = ::mkstemp(errorPath.data());
  if (error < 0) std::abort();
  int out[2];
  if (::pipe(out) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal: key waits return at once
    const int input = options.standardInput >= 0 ? options.standardInput : ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    if (options.standardOutputFile.empty()) {
      ::dup2(out[1], 1);
    } else {
      // Opened before the chdir below, so a relative name is resolved in the test's own directory,
      // as it is when the parent reads the file back.
      const int file = ::open(options.standardOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(file, 1);
    }
    ::dup2(error, 2);
    // Only the three standard descriptors go on to the program, whatever
    // the test runner left open.
    for (int extra = 3; extra < 1024; ++extra) ::close(extra);
    if (options.closeStandardInputAndOutput) {
      ::close(0);
      ::close(1);
    }
    // The limits come after the redirections, which open files themselves, and stay in force
    // across execv.
    if (options.fileSizeLimit >= 0) {
      const auto bytes = static_cast<rlim_t>(options.fileSizeLimit);
      const struct rlimit limit { bytes, bytes };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      const auto bytes = static_cast<rlim_t>(options.addressSpaceLimit);
      const struct rlimit limit { bytes, bytes };
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (options.openFileLimit >= 0) {
      const auto files = static_cast<rlim_t>(options.openFileLimit);
      const struct rlimit limit { files, files };
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::signal(SIGXFSZ, SIG_DFL);
    ::alarm(static_cast<unsigned>(options.timeoutSeconds));
    // _exit leaves without flushing the stdio buffers copied from the parent: 126 means the
    // directory could not be entered, 127 that execv failed.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(error);
  RunResult result;
  // Drain the pipe before waiting: a child that fills it would block in its write and never exit.
  // The parent's own write end is already closed, or this read would never see the end of file.
  result.lines = splitLines(readAll(out[0]));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A run ended by its alarm gives exitStatus -1 and signal SIGALRM; a normal exit with 3 gives 3
  // and 0.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (!options.standardOutputFile.empty()) {
    std::ifstream console(options.standardOutputFile, std::ios::binary);
    result.lines = splitLines(std::string(std::istreambuf_iterator<char>(console), std::istreambuf_iterator<char>()));
  }
  std::ifstream errorText(errorPath);
  result.standardError.assign(std::istreambuf_iterator<char>(errorText), std::istreambuf_iterator<char>());
  std::remove(errorPath.c_str());
  return result;
}

int silenceStandardOutput() {
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  return saved;
}

void restoreStandardOutput(int saved) {
  // Flushed while descriptor 1 is still the null device; otherwise the text to be discarded would
  // come out on the restored output.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
}

}  // namespace kestrix::test
