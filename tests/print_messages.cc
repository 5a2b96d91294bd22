// Prints every message kestrix can end a run with, one a line, worded by the
// program's own code: each refusal, the open-failure report for each number
// it explains, each failed transfer, and a whole run of each mode for its
// progress line and the closing line. The guides check holds the guides to
// these lines, so that it reads no source to find them.
//
//     kestrix-messages
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/refusal.h"
#include "driver/run.h"
#include "platform/platform-memory.h"

namespace {

using kestrix::memory::consoleLines;

// The size message's numbers, and the open report's, are the run's own:
// its lines as they begin.
std::string withoutNumbers(const std::string& line) {
  if (line.rfind("Error: x * y", 0) == 0) return line.substr(0, line.find('(') + 1);
  if (line.rfind(" must equal", 0) == 0) return line.substr(1, line.find('('));
  if (line.rfind("File open error: ", 0) == 0) return "File open error:";
  return line;
}

}  // namespace

int main() {
  using namespace kestrix;
  memory::reset();
  printRefusal(refusalOf(RefusalKind::kSizeMismatch));
  for (int kind = static_cast<int>(RefusalKind::kNone) + 1; kind < static_cast<int>(RefusalKind::kTransferFailed);
       ++kind) {
    if (kind == static_cast<int>(RefusalKind::kSizeMismatch) || kind == static_cast<int>(RefusalKind::kOpenFailed)) {
      continue;
    }
    printRefusal(refusalOf(static_cast<RefusalKind>(kind)));
  }
  printRefusal(refusalOf(RefusalKind::kPngNumbersGiven));
  // A damaged PNG: the read error and what is wrong, one after the other.
  for (int fault = static_cast<int>(PngFault::kCutShort); fault <= static_cast<int>(PngFault::kBadPaletteIndex);
       ++fault) {
    printRefusal(pngRefusal(static_cast<PngFault>(fault)));
  }
  for (const int number : {ENOENT, EMFILE, EACCES, EEXIST, EINVAL}) reportOpenFailure(number);
  for (const FailureCause cause :
       {FailureCause::kUnexpectedEnd, FailureCause::kNotRegularFile, FailureCause::kChanged}) {
    printFailure(inputFailure(cause));
  }
  // Its second line is the system's description of the number.
  printFailure(outputFailure(ENOSPC));
  std::vector<std::string> messages(consoleLines().begin(), consoleLines().end() - 1);
  for (int mode = 1; mode <= 7; ++mode) {
    memory::reset();
    memory::putFile("in.raw", {1, 2, 3, 4});
    std::string words[] = {"kestrix", "in.raw", "out.raw", std::to_string(mode), "2", "2", "8"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                    words[4].data(), words[5].data(), words[6].data(), nullptr};
    runKestrix(7, argv);
    const std::vector<std::string>& run = consoleLines();
    messages.push_back(run[run.size() - 3]);  // the progress line; then an empty one, and the closing line
    if (mode == 7) messages.push_back(run.back());
  }
  for (const std::string& message : messages) {
    if (!message.empty()) std::printf("%s\n", withoutNumbers(message).c_str());
  }
  return 0;
}
