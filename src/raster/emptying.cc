#include "raster/emptying.h"

#include <cerrno>

#include "platform/platform.h"

namespace kestrix {
namespace {

struct Emptying {
  int output = -1;
  int errorNumber = 0;  // of a failed truncation
  Thread thread;
  bool onThread = false;
};

Emptying emptying;

void emptyOutput(void* /*argument*/) { emptying.errorNumber = truncateToEmpty(emptying.output) == 0 ? 0 : errno; }

}  // namespace

void startEmptying(int output) {
  emptying = Emptying{};
  emptying.output = output;
  emptying.onThread = startThread(emptying.thread, emptyOutput, nullptr);
  if (!emptying.onThread) emptyOutput(nullptr);
}

int awaitEmptying(int fd) {
  if (fd != emptying.output) return 0;
  // Once joined, the record is only read: a second share of the work on
  // another thread asks too.
  if (emptying.onThread) {
    joinThread(emptying.thread);
    emptying.onThread = false;
  }
  return emptying.errorNumber;
}

int endEmptying() {
  const int errorNumber = awaitEmptying(emptying.output);
  emptying = Emptying{};
  return errorNumber;
}

}  // namespace kestrix
