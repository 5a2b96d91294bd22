#include "raster/side_by_side.h"

#include "platform/platform.h"
#include "raster/buffers.h"
#include "raster/emptying.h"
#include "raster/transfer.h"

namespace kestrix {
namespace {

// Two shares pay on two processors already (the half turn of 8192 x 8192
// 16-bit pixels on a tmpfs: 1.08 times cp on one share, 0.88 on two), and
// where there is enough to move: a few bands would be over before the
// thread started.
constexpr int kFewestProcessors = 2;
constexpr int64_t kFewestBytes = int64_t{4} * 1024 * 1024;

struct SecondShare {
  Share share;
  int input = -1;
  KeptFailure failure;
  bool done = false;
};

void runSecondShare(void* argument) {
  auto* second = static_cast<SecondShare*>(argument);
  useSecondSet();
  keepFailuresIn(&second->failure);
  second->done = second->share.work(second->share.context, second->input);
  keepFailuresIn(nullptr);
}

}  // namespace

int sharesFor(int64_t bytes) { return bytes >= kFewestBytes && processorsForThreads() >= kFewestProcessors ? 2 : 1; }

bool runSideBySide(int input, int output, const Share& first, const Share& second) {
  // The output is emptied before the second share starts, so that the two
  // never wait for the emptying at the same time.
  if (const int errorNumber = awaitEmptying(output); errorNumber != 0) return reportWriteFailure(errorNumber);
  if (!haveSecondSet()) return first.work(first.context, input) && second.work(second.context, input);
  SecondShare beside;
  beside.share = second;
  const int ownInput = reopenForReading(input);
  beside.input = ownInput >= 0 ? ownInput : input;
  Thread thread;
  bool done = false;
  if (startThread(thread, runSecondShare, &beside)) {
    const bool firstDone = first.work(first.context, input);
    joinThread(thread);
    done = firstDone && (beside.done || reportKeptFailure(beside.failure));
  } else {
    done = first.work(first.context, input) && second.work(second.context, input);
  }
  if (ownInput >= 0) closeFile(ownInput);
  return done;
}

}  // namespace kestrix
