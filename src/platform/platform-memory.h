// Control of the in-memory twin of platform.h, for tests and fuzzers: files
// live in memory under their names, console lines are collected, and any
// one counted operation (a read, a write or a close) can be made to fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix::memory {

enum class FaultKind { kNone, kFail, kShort };

struct Fault {
  FaultKind kind = FaultKind::kNone;
  int64_t operation = 0;  // the operation to fault, counting from 1
  int errorNumber = 0;    // errno of a failure; a short write fails with it after half its bytes
};

// Forgets every file, open descriptor, console line and fault, thread
// faults included (platform-hooks.h).
void reset();
void putFile(const std::string& name, const std::vector<uint8_t>& bytes);
// The bytes of a file, or nullptr when there is none of that name.
const std::vector<uint8_t>* findFile(const std::string& name);
// `name` leads to the file `original` through a mirror of its folder (a
// FUSE or network mount): the same bytes, the same file number, another
// device.
void putMirror(const std::string& name, const std::string& original);
// The file `name` is rewritten in place, by another process as it were,
// right after the `reads`-th read of the run: one byte changes, and with it
// its modification time; or, with `cutTo` 0 or more, it is cut to that
// length.
void rewriteAfterReads(const std::string& name, int64_t reads, int64_t cutTo = -1);
void setFault(const Fault& fault);
// Every open of the file `name` fails with `errorNumber`.
void setOpenFailure(const std::string& name, int errorNumber);
// Every truncation fails with `errorNumber`, leaving the file as it was.
void setTruncateFailure(int errorNumber);
// Every write fails with `errorNumber`, as to a full disk, moving nothing.
void setWriteFailure(int errorNumber);
// One counted operation: 'r' read, 'w' write or 'c' close, and whether its
// descriptor was opened for writing.
struct Operation {
  char kind;
  bool onWritable;
};
// The reads, writes and closes made since the last reset, in order.
const std::vector<Operation>& operationLog();
// The operation the fault fell on, or kind '-' when none did. With threads
// the n-th operation need not be the same one from run to run.
Operation faultedOperation();
int openDescriptorCount();
const std::vector<std::string>& consoleLines();
int keyWaitCount();
// What keepsHoles answers for every file; true after a reset.
void setKeepsHoles(bool keeps);
// copyInKernel copies nothing and says so with 0, as some file systems do,
// instead of failing with ENOSYS; false after a reset.
void setKernelCopyMovesNothing(bool nothing);
// What processorsForThreads answers: the first count to the first question,
// and so on, the last to every question after; 1 after a reset.
void setProcessorCounts(const std::vector<int>& counts);
// How often processorsForThreads was asked since the counts were set.
int processorQuestions();

}  // namespace kestrix::memory
