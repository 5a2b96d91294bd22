// Reading ahead of a mode's reads. A file that is not in the page cache is
// fetched from the disk as the reads come, and the system's own read-ahead
// sees only the reads of one band or chunk at a time, in an order it cannot
// guess when it runs backwards or through every row for each band. So a
// thread of its own goes, a step at a time, through every range the mode
// will read, in the order it will read them, and the disk delivers in large
// reads while the mode works. When the file is in the page cache this costs
// little. Without a thread nothing is read ahead.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kestrix {

constexpr int64_t kReadAheadStep = int64_t{8} * 1024 * 1024;
// The piece in which a step is read from the front.
constexpr int64_t kReadAheadPiece = int64_t{256} * 1024;

// [start, end) of the input; an empty range is no range.
struct ReadRange {
  int64_t start = 0;
  int64_t end = 0;
};

// What a mode reads: one range upwards and one downwards, side by side.
// `beforeWork`: the mode needs all of it before it can write anything, so
// the run lets the reading ahead finish before the mode starts.
struct ReadOrder {
  ReadRange upwards;
  ReadRange downwards;
  bool beforeWork = false;
};

struct ReadAhead {
  int input = -1;
  // Descriptors of its own for each range, so that the kernel sees each
  // read from its front, not the mode's reads nor the other range's.
  int ownInputs[2] = {-1, -1};
  ReadRange upwards;         // read from its start to its end
  ReadRange downwards;       // read from its end to its start, step by step
  uint8_t* piece = nullptr;  // kReadAheadPiece bytes, or none: then hints only
  Thread thread;
  bool running = false;
};

// Starts reading ahead: a step of `upwards`, then a step of `downwards`, and
// so on, as the mode reads them side by side. The record lives until
// stopReadAhead.
void startReadAhead(ReadAhead& ahead, int input, const ReadOrder& order);
// Waits until it is done and lets go of what it holds; again, it does nothing.
void stopReadAhead(ReadAhead& ahead);

}  // namespace kestrix
