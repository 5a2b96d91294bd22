#include "raster/read_ahead.h"

#include <algorithm>
#include <cstdlib>

namespace kestrix {
namespace {

// A step that the mode reads from the front. Where the page cache holds the
// range, nothing is done. Where the system says it does not, the step is
// read through a small piece, and the kernel's own read-ahead, which sees a
// sequential reader, fetches it in large pages and large reads: a cold
// 128 MiB input came in in 21 to 27 ms so, against 55 to 65 ms with a hint
// for every 8 MiB, which the kernel serves in small pages. Where it cannot
// tell, or there is no piece to read into, a hint.
void fetchForwards(const ReadAhead& ahead, int held, int fd, int64_t start, int64_t end) {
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

// A step that the mode reads from the back defeats the kernel's read-ahead
// whichever way it is read here; a hint fetches it in large reads.
void fetchBackwards(int fd, int64_t start, int64_t end) { adviseWillRead(fd, start, end - start); }

void readInReadOrder(void* argument) {
  const auto* ahead = static_cast<const ReadAhead*>(argument);
  const int fd = ahead->ownInput >= 0 ? ahead->ownInput : ahead->input;
  int64_t up = ahead->upwards.start;
  int64_t down = ahead->downwards.end;
  // Asked once, through the run's descriptor: each question starts the
  // kernel's read-ahead where it is asked, which would break the sequence
  // that this thread's own descriptor shows it.
  const int held = up < ahead->upwards.end ? pageCacheHolds(ahead->input, up, ahead->upwards.end - up) : 1;
  while (up < ahead->upwards.end || down > ahead->downwards.start) {
    if (up < ahead->upwards.end) {
      const int64_t to = std::min(ahead->upwards.end, up + kReadAheadStep);
      fetchForwards(*ahead, held, fd, up, to);
      up = to;
    }
    if (down > ahead->downwards.start) {
      const int64_t from = std::max(ahead->downwards.start, down - kReadAheadStep);
      fetchBackwards(fd, from, down);
      down = from;
    }
  }
}

}  // namespace

void startReadAhead(ReadAhead& ahead, int input, const ReadOrder& order) {
  ahead.input = input;
  ahead.upwards = order.upwards;
  ahead.downwards = order.downwards;
  ahead.ownInput = reopenForReading(input);
  ahead.piece = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kReadAheadPiece)));
  ahead.running = startThread(ahead.thread, readInReadOrder, &ahead);
  if (!ahead.running) stopReadAhead(ahead);
}

void stopReadAhead(ReadAhead& ahead) {
  if (ahead.running) joinThread(ahead.thread);
  ahead.running = false;
  if (ahead.ownInput >= 0) closeFile(ahead.ownInput);
  ahead.ownInput = -1;
  std::free(ahead.piece);
  ahead.piece = nullptr;
}

}  // namespace kestrix
