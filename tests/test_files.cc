/*
 * Gives tests real files to work on and a way to run the driver without its console output. Paths
 * are kept as UTF-8 strings and pass through nativePath wherever a file is opened, looked up or
 * removed. A setup step that fails aborts the test program, while reading a file that cannot be
 * opened just gives no bytes.
 */
#include "test_files.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver.h"

namespace kestrix::test {

std::filesystem::path nativePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TempDir::TempDir() {
  // A name no other test run is using: the clock and a count, tried until
  // a directory of that name can be made.
  static unsigned serial = 0;
  const auto base = std::filesystem::temp_directory_path();
  const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto candidate = base / ("kestrix-test-" + std::to_string(now) + "-" + std::to_string(serial++));
    std::error_code error;
    // create_directory also returns false for a directory that already exists, so a name is taken
    // only if this call made it.
    if (std::filesystem::create_directory(candidate, error)) {
      const std::u8string text = candidate.generic_u8string();
      path_.assign(text.begin(), text.end());
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(nativePath(path_), ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

Bytes readFile(const std::string& path) {
  std::ifstream in(nativePath(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path)));
}

// Windows ends console lines with CR LF; the lines themselves are compared.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  // A final line end starts no further line: "a\r\nb\n" gives "a" and "b", and empty text gives
  // none.
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

int runInProcess(const std::vector<std::string>& arguments) {
  const int saved = silenceStandardOutput();
  const int status = runDriver(arguments);
  restoreStandardOutput(saved);
  return status;
}

}  // namespace kestrix::test
