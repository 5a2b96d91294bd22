// Reading ahead of a mode's reads. A file that is not in the page cache is
// fetched from the disk as the reads come, and the system's own read-ahead
// sees only the reads of one band or chunk at a time, in an order it cannot
// guess when it runs backwards or through every row for each band. So a
// thread of its own tells the system, a step at a time, every range the mode
// will read, in the order it will read them, and the disk delivers in large
// reads while the mode works. When the file is in the page cache the hints
// cost little. Without a thread there are no hints.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kestrix {

constexpr int64_t kReadAheadStep = int64_t{8} * 1024 * 1024;

// [start, end) of the input; an empty range is no range.
struct ReadRange {
  int64_t start = 0;
  int64_t end = 0;
};

// What a mode reads: one range upwards and one downwards, side by side.
struct ReadOrder {
  ReadRange upwards;
  ReadRange downwards;
};

struct ReadAhead {
  int input = -1;
  ReadRange upwards;    // read from its start to its end
  ReadRange downwards;  // read from its end to its start, step by step
  Thread thread;
  bool running = false;
};

// Starts the hints: a step of `upwards`, then a step of `downwards`, and so
// on, as the mode reads them side by side. The record lives until stopReadAhead.
void startReadAhead(ReadAhead& ahead, int input, const ReadOrder& order);
void stopReadAhead(ReadAhead& ahead);

}  // namespace kestrix
