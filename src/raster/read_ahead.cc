#include "raster/read_ahead.h"

#include <algorithm>

namespace kestrix {
namespace {

void hintInReadOrder(void* argument) {
  const auto* ahead = static_cast<const ReadAhead*>(argument);
  int64_t up = ahead->upwards.start;
  int64_t down = ahead->downwards.end;
  while (up < ahead->upwards.end || down > ahead->downwards.start) {
    if (up < ahead->upwards.end) {
      const int64_t to = std::min(ahead->upwards.end, up + kReadAheadStep);
      adviseWillRead(ahead->input, up, to - up);
      up = to;
    }
    if (down > ahead->downwards.start) {
      const int64_t from = std::max(ahead->downwards.start, down - kReadAheadStep);
      adviseWillRead(ahead->input, from, down - from);
      down = from;
    }
  }
}

}  // namespace

void startReadAhead(ReadAhead& ahead, int input, const ReadOrder& order) {
  ahead.input = input;
  ahead.upwards = order.upwards;
  ahead.downwards = order.downwards;
  ahead.running = startThread(ahead.thread, hintInReadOrder, &ahead);
}

void stopReadAhead(ReadAhead& ahead) {
  if (ahead.running) joinThread(ahead.thread);
  ahead.running = false;
}

}  // namespace kestrix
