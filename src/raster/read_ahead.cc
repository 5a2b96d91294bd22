#include "raster/read_ahead.h"

#include <algorithm>
#include <cstdlib>

namespace kestrix {
namespace {

// A step is read from its front through a small piece, where the system
// says that the page cache lacks its range, so that the kernel's own
// read-ahead, which sees a sequential reader, fetches it in large pages and
// large reads: a cold 128 MiB input came in in 21 to 27 ms so, read from
// the front, and in 36 to 39 ms read from the back in steps each read from
// its front, against 50 to 65 ms with a hint for every 8 MiB, which the
// kernel serves in small pages. Where the system cannot tell, or there is
// no piece to read into, a hint.
void fetchStep(const ReadAhead& ahead, int held, int fd, int64_t start, int64_t end) {
  if (held == 1) return;
  if (held < 0 || ahead.piece == nullptr) {
    adviseWillRead(fd, start, end - start);
    return;
  }
  for (int64_t at = start; at < end;) {
    const int64_t got = readAt(fd, ahead.piece, std::min(kReadAheadPiece, end - at), at);
    if (got <= 0) return;  // the mode's own read reports what went wrong
    at += got;
  }
}

// Asked once a range, through the run's descriptor: each question starts
// the kernel's read-ahead where it is asked, which would break the sequence
// that a reading descriptor shows it.
int heldInCache(int input, const ReadRange& range) {
  return range.start < range.end ? pageCacheHolds(input, range.start, range.end - range.start) : 1;
}

void readInReadOrder(void* argument) {
  const auto* ahead = static_cast<const ReadAhead*>(argument);
  const int upFd = ahead->ownInputs[0] >= 0 ? ahead->ownInputs[0] : ahead->input;
  const int downFd = ahead->ownInputs[1] >= 0 ? ahead->ownInputs[1] : ahead->input;
  const int upHeld = heldInCache(ahead->input, ahead->upwards);
  const int downHeld = heldInCache(ahead->input, ahead->downwards);
  int64_t up = ahead->upwards.start;
  int64_t down = ahead->downwards.end;
  while (up < ahead->upwards.end || down > ahead->downwards.start) {
    if (up < ahead->upwards.end) {
      const int64_t to = std::min(ahead->upwards.end, up + kReadAheadStep);
      fetchStep(*ahead, upHeld, upFd, up, to);
      up = to;
    }
    if (down > ahead->downwards.start) {
      const int64_t from = std::max(ahead->downwards.start, down - kReadAheadStep);
      fetchStep(*ahead, downHeld, downFd, from, down);
      down = from;
    }
  }
}

}  // namespace

void startReadAhead(ReadAhead& ahead, int input, const ReadOrder& order) {
  ahead.input = input;
  ahead.upwards = order.upwards;
  ahead.downwards = order.downwards;
  ahead.ownInputs[0] = reopenForReading(input);
  ahead.ownInputs[1] = reopenForReading(input);
  ahead.piece = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kReadAheadPiece)));
  ahead.running = startThread(ahead.thread, readInReadOrder, &ahead);
  if (!ahead.running) stopReadAhead(ahead);
}

void stopReadAhead(ReadAhead& ahead) {
  if (ahead.running) joinThread(ahead.thread);
  ahead.running = false;
  for (int& own : ahead.ownInputs) {
    if (own >= 0) closeFile(own);
    own = -1;
  }
  std::free(ahead.piece);
  ahead.piece = nullptr;
}

}  // namespace kestrix
