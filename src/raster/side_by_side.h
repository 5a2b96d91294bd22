// Work done in two shares side by side. A file takes one write at a time,
// but while one share writes, the other reads and rearranges its next band:
// the half turn of an 8192 x 8192 16-bit raster on ext4 took 1.13 times as
// long as cp in one share, 0.98 in two. The first share runs on the run's
// thread, the second on a thread of its own with a buffer set of its own,
// where the mode obtained one; else both run here, one after the other.
#pragma once

#include <cstdint>

namespace kestrix {

// A share: `work(context, input)`, which reads through `input`; true when
// it succeeded, else after a failure reported through the transfers.
struct Share {
  bool (*work)(const void* context, int input) = nullptr;
  const void* context = nullptr;
};

// How many shares a mode that moves `bytes` is worth here, 1 or 2: the
// buffer sets it asks for.
int sharesFor(int64_t bytes);

// Runs both shares and waits for them; true when both succeeded. The second
// reads through a descriptor of its own where it gets one, so that the
// system's read-ahead follows each share's reads apart. Of two
// failures, the first share's is the one reported, as it would have been
// had the shares run one after the other; after a failed first share, the
// second still runs to its end, or to its own failure.
bool runSideBySide(int input, int output, const Share& first, const Share& second);

}  // namespace kestrix
