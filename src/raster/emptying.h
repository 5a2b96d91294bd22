// Emptying the output. An output that holds a large file gives its pages
// and blocks back when it is truncated, which can take as long as copying
// the file (37 ms for 128 MiB on ext4 here, as long as cp's copy itself),
// so it runs on a thread of its own while the input is checked, fetched
// from the disk and, in the quarter turn, read into its first band. The
// first transfer to the output waits for it. Where there are no threads it
// is done when it starts.
#pragma once

namespace kestrix {

// Starts emptying `output`, the run's one output.
void startEmptying(int output);
// Waits until `fd`, when it is the output being emptied, is empty: 0, or
// the error number of the failed truncation. Any other `fd` is ready.
int awaitEmptying(int fd);
// Waits, and forgets the output: its error number, or 0. Before the output
// is closed.
int endEmptying();

}  // namespace kestrix
