#include "test_files.h"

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
#include <sstream>

#include "driver/run.h"

namespace kestrix::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

Bytes seededBytes(size_t count, uint32_t seed) {
  Bytes bytes(count);
  uint64_t state = seed * 2654435761ULL + 1;
  for (auto& byte : bytes) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    byte = static_cast<uint8_t>(state >> 56);
  }
  return bytes;
}

namespace {

std::string readAll(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  return text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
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

int runInProcess(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = arguments;
  copies.insert(copies.begin(), "kestrix");
  std::vector<char*> argv;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  const int status = runKestrix(static_cast<int>(copies.size()), argv.data());
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  return status;
}

}  // namespace kestrix::test
