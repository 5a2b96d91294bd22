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
                     const std::string& directory, const std::string& user, int64_t fileSizeLimit) {
  std::vector<std::string> command;
  if (!user.empty()) {
    const struct passwd* account = ::getpwnam(user.c_str());
    if (account == nullptr) std::abort();
    command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(account->pw_uid),
               "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--"};
  }
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::string errorPath = (std::filesystem::temp_directory_path() / "kestrix-stderr-XXXXXX").string();
  const int error = ::mkstemp(errorPath.data());
  if (error < 0) std::abort();
  int out[2];
  if (::pipe(out) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal: key waits return at once
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(error, 2);
    ::close(out[0]);
    if (fileSizeLimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(error);
  RunResult result;
  result.lines = splitLines(readAll(out[0]));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
}

}  // namespace kestrix::test
