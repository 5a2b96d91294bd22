// In-memory twin of platform.h; see platform-memory.h.
#include "platform/platform-memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "platform/platform-hooks.h"
#include "platform/platform.h"

namespace kestrix {
namespace {

// Larger files are refused, as a full disk would, so that a fuzzer cannot
// exhaust memory.
constexpr int64_t kLargestFile = int64_t{64} * 1024 * 1024;

// One entry of the descriptor table. The bytes are shared with the table of names, so a descriptor
// keeps its contents even when putFile gives the name new ones.
struct OpenFile {
  std::shared_ptr<std::vector<uint8_t>> bytes;
  bool open = false;
  bool writable = false;
  uint64_t device = 1;  // 2 through a mirror
};

// Everything that the functions of the memory namespace set or look at, in one value so that
// memory::reset can replace it whole. The thread faults and their counters are kept apart below.
struct State {
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files;
  std::vector<OpenFile> descriptors;
  std::vector<std::string> console;
  memory::Fault fault;
  std::map<std::string, int> openFailures;
  int truncateFailure = 0;
  // Unlike `fault`, which falls on one numbered operation, this error number fails every write for
  // as long as it is not 0.
  int writeFailure = 0;
  std::vector<memory::Operation> log;
  memory::Operation faulted{'-', false};
  bool keepsHoles = true;
  bool kernelCopyMovesNothing = false;
  int keyWaits = 0;
  // Never empty, since processorsForThreads takes 1 from its size; setProcessorCounts puts {1} in
  // place of an empty list.
  std::vector<int> processorCounts{1};
  size_t processorQuestions = 0;
  std::set<std::string> mirrors;  // names that lead to a file through a mirror
  // Per file: its number, and how often its bytes changed, which stands for
  // its modification and change times.
  std::map<const std::vector<uint8_t>*, uint64_t> fileNumbers;
  std::map<const std::vector<uint8_t>*, int64_t> versions;
  std::string rewrittenName;  // rewritten in place after that many reads
  // Compared with `reads` after that has been counted up, so 0 never matches and no file is
  // rewritten.
  int64_t rewriteAfterReads = 0;
  // The length to resize the file to; when negative, its middle byte is inverted instead.
  int64_t rewriteCutTo = -1;
  int64_t reads = 0;
  std::shared_ptr<std::vector<uint8_t>> keptOutput;  // emptyOnEnding's
};

// The run's threads read side by side: every operation on the files takes
// this lock.
std::mutex& stateLock() {
  static std::mutex lock;
  return lock;
}

hooks::ThreadFaults threadFaults;
// Until setThreadFaults is first called this is the id of no thread, so every caller then counts
// as being off the run's thread.
std::thread::id faultsThread;
// Atomic, because the functions that report these counts read them without taking stateLock.
std::atomic<int> threadsAskedFor{0};
// Counts the threads started; joinThread does not take them off again.
std::atomic<int> threadsRunning{0};
std::atomic<int64_t> bytesReadSoFar{0};
std::atomic<int> writesOffTheRunsThread{0};

State& state() {
  static State instance;
  return instance;
}

// Numbers start at 3, past the three standard streams, so descriptor 3 is entry 0. An unknown or
// closed one gives nullptr. The pointer leads into the vector, and opening another file may move
// its entries: do not keep it across an open.
OpenFile* descriptor(int fd) {
  auto& table = state().descriptors;
  if (fd < 3 || fd - 3 >= static_cast<int>(table.size()) || !table[static_cast<size_t>(fd - 3)].open) {
    return nullptr;
  }
  return &table[static_cast<size_t>(fd - 3)];
}

uint64_t deviceOfName(const std::string& name) { return state().mirrors.contains(name) ? 2 : 1; }

// Entries are never used twice, so the number of a closed file stays invalid until reset. The
// first entry makes the size 1 and the number 1 + 2 = 3.
int addDescriptor(const std::shared_ptr<std::vector<uint8_t>>& bytes, bool writable, const char* path) {
  state().descriptors.push_back(OpenFile{bytes, true, writable, deviceOfName(path)});
  return static_cast<int>(state().descriptors.size()) + 2;
}

// Must follow every change of a file's bytes, or fileStateOf would report the file as untouched.
void changed(const std::vector<uint8_t>* bytes) { ++state().versions[bytes]; }

// Logs one operation; tells whether the fault is due now.
memory::FaultKind nextOperation(char kind, int fd) {
  State& s = state();
  const OpenFile* file = descriptor(fd);
  s.log.push_back(memory::Operation{kind, file != nullptr && file->writable});
  // The log has just grown, so operations count from 1: a fault at 3 falls on the third read,
  // write or close taken together, and one at 0 never falls.
  if (static_cast<int64_t>(s.log.size()) != s.fault.operation) return memory::FaultKind::kNone;
  s.faulted = s.log.back();
  return s.fault.kind;
}

// The error number that opening `path` is set to fail with, or 0.
int openFailureOf(const char* path) {
  const auto failure = state().openFailures.find(path);
  return failure == state().openFailures.end() ? 0 : failure->second;
}

}  // namespace

char** argumentsInUtf8(int& /*argc*/, char** argv) { return argv; }

char** namesWithWildcardsExpanded(int& /*count*/, char** names) { return names; }

int openForReading(const char* path) {
  if (openFailureOf(path) != 0) {
    errno = openFailureOf(path);
    return -1;
  }
  const auto found = state().files.find(path);
  if (found == state().files.end()) {
    errno = ENOENT;
    return -1;
  }
  return addDescriptor(found->second, false, path);
}

// An existing file keeps its bytes when opened; only truncateToEmpty clears them.
int openForWriting(const char* path) {
  if (openFailureOf(path) != 0) {
    errno = openFailureOf(path);
    return -1;
  }
  if (*path == '\0') {
    errno = ENOENT;
    return -1;
  }
  // A new name gets an empty pointer here, which the next line fills before it is shared.
  auto& slot = state().files[path];
  if (!slot) slot = std::make_shared<std::vector<uint8_t>>();
  return addDescriptor(slot, true, path);
}

int truncateToEmpty(int fd) {
  const OpenFile* file = descriptor(fd);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (state().truncateFailure != 0) {
    errno = state().truncateFailure;
    return -1;
  }
  // The vector is cleared in place, so every descriptor and every mirror of the file sees it
  // empty.
  file->bytes->clear();
  changed(file->bytes.get());
  return 0;
}

// The device must agree as well as the bytes: a file opened by its own name is not the same as its
// mirror's name, though both share one vector.
int isSameFile(int fd, const char* path) {
  const OpenFile* file = descriptor(fd);
  const auto found = state().files.find(path);
  return file != nullptr && found != state().files.end() && found->second == file->bytes &&
                 deviceOfName(path) == file->device
             ? 1
             : 0;
}

int isSameOpenFile(int first, int second) {
  const OpenFile* one = descriptor(first);
  const OpenFile* other = descriptor(second);
  return one != nullptr && other != nullptr && one->bytes == other->bytes && one->device == other->device ? 1 : 0;
}

// The console is never a file here.
int namesConsoleFile(const char* /*path*/) { return 0; }
int isConsoleFile(int /*fd*/) { return 0; }

int isRegularFile(int fd) { return descriptor(fd) != nullptr ? 1 : 0; }

int fileStateOf(int fd, FileState& fileState) {
  const std::lock_guard<std::mutex> guard(stateLock());
  const OpenFile* file = descriptor(fd);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  State& s = state();
  const std::vector<uint8_t>* bytes = file->bytes.get();
  // A file gets its number when first asked about and keeps it: the first is 100, the next 101.
  // For one already known, try_emplace changes nothing.
  s.fileNumbers.try_emplace(bytes, s.fileNumbers.size() + 100);
  fileState.device = file->device;
  fileState.fileNumber = s.fileNumbers[bytes];
  fileState.length = static_cast<int64_t>(bytes->size());
  // The count of changes serves as both times, so two changes in quick succession still differ, as
  // clock times might not.
  fileState.modified = s.versions[bytes];
  fileState.changed = s.versions[bytes];
  return 0;
}

int64_t fileLength(int fd) {
  const std::lock_guard<std::mutex> guard(stateLock());
  const OpenFile* file = descriptor(fd);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  return static_cast<int64_t>(file->bytes->size());
}

namespace {

// Logs a read or a write and finds its file; nullptr, with errno set, when
// the transfer fails before it moves a byte.
const OpenFile* startTransfer(char kind, int fd, int64_t offset, memory::FaultKind& fault) {
  // Logged before the descriptor and offset are checked, so a transfer that is refused for either
  // still counts towards the fault's number.
  fault = nextOperation(kind, fd);
  const OpenFile* file = descriptor(fd);
  if (file == nullptr || offset < 0) {
    errno = file == nullptr ? EBADF : EINVAL;
    return nullptr;
  }
  if (fault == memory::FaultKind::kFail) {
    errno = state().fault.errorNumber;
    return nullptr;
  }
  return file;
}

}  // namespace

int64_t readAt(int fd, uint8_t* buffer, int64_t count, int64_t offset) {
  const std::lock_guard<std::mutex> guard(stateLock());
  // Such a read fails before it is logged, so it moves neither the fault's count nor that of
  // rewriteAfterReads.
  if (threadFaults.failReadsOffThread != 0 && std::this_thread::get_id() != faultsThread) {
    errno = threadFaults.failReadsOffThread;
    return -1;
  }
  memory::FaultKind fault = memory::FaultKind::kNone;
  const OpenFile* file = startTransfer('r', fd, offset, fault);
  if (file == nullptr) return -1;
  const auto size = static_cast<int64_t>(file->bytes->size());
  // A read at or past the end gives 0 bytes, not an error. With 10 bytes in the file, 4 asked for
  // at offset 8 give 2, and a short fault halves that to 1.
  int64_t available = std::clamp<int64_t>(size - offset, 0, count);
  if (fault == memory::FaultKind::kShort) available /= 2;
  if (available > 0) std::memcpy(buffer, file->bytes->data() + offset, static_cast<size_t>(available));
  bytesReadSoFar += available;
  State& s = state();
  // The bytes were copied out above, so the read that sets off the rewriting still returns the old
  // contents; the next one meets the new. Equality makes it happen once.
  if (++s.reads == s.rewriteAfterReads) {
    const auto rewritten = s.files.find(s.rewrittenName);
    if (rewritten != s.files.end() && s.rewriteCutTo >= 0) {
      rewritten->second->resize(static_cast<size_t>(s.rewriteCutTo));
      changed(rewritten->second.get());
    } else if (rewritten != s.files.end() && !rewritten->second->empty()) {
      (*rewritten->second)[rewritten->second->size() / 2] ^= 0xFF;
      changed(rewritten->second.get());
    }
  }
  return available;
}

int64_t writeAt(int fd, const uint8_t* buffer, int64_t count, int64_t offset) {
  const std::lock_guard<std::mutex> guard(stateLock());
  if (std::this_thread::get_id() != faultsThread) ++writesOffTheRunsThread;
  memory::FaultKind fault = memory::FaultKind::kNone;
  const OpenFile* file = startTransfer('w', fd, offset, fault);
  if (file == nullptr) return -1;
  if (state().writeFailure != 0) {
    errno = state().writeFailure;
    return -1;
  }
  // A short write leaves the first half of its bytes in the file and still fails below, so a
  // caller finds a partly written output.
  const int64_t put = fault == memory::FaultKind::kShort ? count / 2 : count;
  if (offset + put > kLargestFile) {
    errno = EFBIG;
    return -1;
  }
  std::vector<uint8_t>& bytes = *file->bytes;
  // Writing past the end fills the gap with zeros, as a hole in a file reads.
  if (static_cast<int64_t>(bytes.size()) < offset + put) bytes.resize(static_cast<size_t>(offset + put));
  if (put > 0) std::memcpy(bytes.data() + offset, buffer, static_cast<size_t>(put));
  changed(&bytes);
  if (fault == memory::FaultKind::kShort) {
    errno = state().fault.errorNumber;
    return -1;
  }
  return count;
}

// Row by row, each write counted as one: a fault can fall on any row.
int64_t writeRowsAt(int fd, const uint8_t* rows, int64_t rowBytes, int64_t stride, int64_t count, int64_t offset) {
  for (int64_t r = 0; r < count; ++r) {
    // Rows lie `stride` bytes apart in memory but close together in the file: with rowBytes 6 and
    // stride 8, row 2 is taken from byte 16 and put at offset + 12. When one fails, the rows
    // before it stay written.
    if (writeAt(fd, rows + r * stride, rowBytes, offset + r * rowBytes) != rowBytes) return -1;
  }
  return count * rowBytes;
}

// Nothing is mapped here, as on a file system that refuses: the input is
// read instead, through the transfers that can be made to fail.
bool mapFile(int /*fd*/, int64_t /*offset*/, int64_t /*count*/, MappedFile& mapped) {
  mapped = MappedFile{};
  errno = ENODEV;
  return false;
}
bool mappedPagesLost() { return false; }
void unmapFile(MappedFile& mapped) { mapped = MappedFile{}; }

// No kernel here: the system cannot copy, or (where a test says so) a file
// system answers that it copied nothing.
int64_t copyInKernel(int /*in*/, int64_t /*inOffset*/, int /*out*/, int64_t /*outOffset*/, int64_t /*count*/) {
  if (state().kernelCopyMovesNothing) return 0;
  errno = ENOSYS;
  return -1;
}

void adviseWillRead(int /*fd*/, int64_t /*offset*/, int64_t /*count*/) {}
int pageCacheHolds(int /*fd*/, int64_t /*offset*/, int64_t /*count*/) { return -1; }
bool keepsHoles(int /*fd*/) { return state().keepsHoles; }

// The counts set by setProcessorCounts, one a question, the last repeated.
int processorsForThreads() {
  State& s = state();
  // With counts of 4 and 2 the answers are 4, 2, 2 and so on: the question number goes on rising
  // while the index stops at the last count.
  const size_t at = std::min(s.processorQuestions++, s.processorCounts.size() - 1);
  return s.processorCounts[at];
}

int reopenForReading(int /*fd*/) { return -1; }

bool startThread(Thread& thread, void (*work)(void*), void* argument) {
  // Refused requests count too. With refuseFrom at 2 the first thread starts, and the second and
  // all later ones are refused.
  const int asked = ++threadsAskedFor;
  if (threadFaults.refuseFrom > 0 && asked >= threadFaults.refuseFrom) return false;
  thread.work = work;
  thread.argument = argument;
  auto* running = new (std::nothrow) std::thread(work, argument);
  if (running == nullptr) return false;
  // The handle owns the thread object until joinThread deletes it, so each thread started must be
  // joined exactly once.
  thread.handle = reinterpret_cast<uintptr_t>(running);
  ++threadsRunning;
  return true;
}

void joinThread(Thread& thread) {
  // The thread that startThread stored as an integer.
  auto* running = reinterpret_cast<std::thread*>(thread.handle);  // NOLINT(performance-no-int-to-ptr)
  running->join();
  delete running;
}

struct Monitor {
  std::mutex lock;
  // The _any kind can wait on the bare mutex that enterMonitor locked, with no std::unique_lock to
  // carry between the calls.
  std::condition_variable_any wakeUp;
};

Monitor* createMonitor() { return new (std::nothrow) Monitor; }
void destroyMonitor(Monitor* monitor) { delete monitor; }
void enterMonitor(Monitor* monitor) { monitor->lock.lock(); }
void leaveMonitor(Monitor* monitor) { monitor->lock.unlock(); }
// Call it only between enterMonitor and leaveMonitor. The lock is given up during the wait and
// held again on return. A wait can end without a wake-up, so the caller must test its condition
// again in a loop.
void waitInMonitor(Monitor* monitor) { monitor->wakeUp.wait(monitor->lock); }
void wakeAllInMonitor(Monitor* monitor) { monitor->wakeUp.notify_all(); }

int closeFile(int fd) {
  const std::lock_guard<std::mutex> guard(stateLock());
  // Logged while the descriptor is still open, since the log looks up whether it was writable.
  const memory::FaultKind fault = nextOperation('c', fd);
  OpenFile* file = descriptor(fd);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  // Closed even when the fault makes the call fail: a second attempt gets EBADF. Either kind of
  // fault fails a close, as there is no half of one.
  file->open = false;
  if (fault != memory::FaultKind::kNone) {
    errno = state().fault.errorNumber;
    return -1;
  }
  return 0;
}

bool consoleIsItsOwn() { return false; }

CommandLineQuoting commandLineQuoting() { return CommandLineQuoting::kPosixShell; }

const char* errorDescription(int errorNumber) { return std::strerror(errorNumber); }

void prepareProcess() {}

// No other process reaches files in memory: rewriteAfterReads stands for
// the writer that no hold keeps off.
bool holdOffWriters(int /*fd*/) { return false; }
bool writerCameWhileHeldOff(int /*fd*/) { return false; }
// Nothing ends this process by a signal; the file is kept for
// emptyKeptOutput, which a failed close calls.
void emptyOnEnding(int fd) {
  const std::lock_guard<std::mutex> guard(stateLock());
  const OpenFile* file = fd >= 0 ? descriptor(fd) : nullptr;
  // Sharing the bytes lets emptyKeptOutput reach them after the descriptor is closed. A negative
  // or closed descriptor lets go of the file kept before.
  state().keptOutput = file != nullptr ? file->bytes : nullptr;
}

int emptyKeptOutput() {
  const std::lock_guard<std::mutex> guard(stateLock());
  if (state().keptOutput == nullptr) return 0;
  if (state().truncateFailure != 0) {
    errno = state().truncateFailure;
    return -1;
  }
  // The file stays kept, so a further call empties it again; only emptyOnEnding or reset lets go
  // of it.
  state().keptOutput->clear();
  changed(state().keptOutput.get());
  return 0;
}

void consoleLine(const char* text) { state().console.emplace_back(text); }

void waitForKey() { ++state().keyWaits; }

namespace memory {

void reset() {
  // Drops all files, descriptors and settings at once, so pointers from findFile and references
  // from operationLog or consoleLines must not be used across it.
  state() = State{};
  hooks::setThreadFaults({});
}

void setKeepsHoles(bool keeps) { state().keepsHoles = keeps; }

void setKernelCopyMovesNothing(bool nothing) { state().kernelCopyMovesNothing = nothing; }

void setProcessorCounts(const std::vector<int>& counts) {
  state().processorCounts = counts.empty() ? std::vector<int>{1} : counts;
  state().processorQuestions = 0;
}

int processorQuestions() { return static_cast<int>(state().processorQuestions); }

void putFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  // A fresh vector, not a change to the old one: descriptors already open and mirrors already made
  // go on with the former bytes.
  state().files[name] = std::make_shared<std::vector<uint8_t>>(bytes);
}

// The pointer is borrowed from the table of files, and shows later writes to the file as they are
// made.
const std::vector<uint8_t>* findFile(const std::string& name) {
  const auto found = state().files.find(name);
  return found == state().files.end() ? nullptr : found->second.get();
}

void putMirror(const std::string& name, const std::string& original) {
  // Both names share one vector, so a write through either shows in both. The original has to be
  // there first, as looking up an absent name would store an empty pointer under both.
  state().files[name] = state().files[original];
  state().mirrors.insert(name);
}

void rewriteAfterReads(const std::string& name, int64_t reads, int64_t cutTo) {
  state().rewrittenName = name;
  // Reads are counted from the last reset, not from this call: after 5 reads, a value of 7 falls
  // on the second read from now, and a value of 3 never does.
  state().rewriteAfterReads = reads;
  state().rewriteCutTo = cutTo;
}

// The operation number likewise counts from the last reset, because the log is not cleared here.
void setFault(const Fault& fault) { state().fault = fault; }

void setOpenFailure(const std::string& name, int errorNumber) { state().openFailures[name] = errorNumber; }
void setTruncateFailure(int errorNumber) { state().truncateFailure = errorNumber; }
void setWriteFailure(int errorNumber) { state().writeFailure = errorNumber; }

const std::vector<Operation>& operationLog() { return state().log; }

Operation faultedOperation() { return state().faulted; }

int openDescriptorCount() {
  const auto& table = state().descriptors;
  return static_cast<int>(std::count_if(table.begin(), table.end(), [](const OpenFile& f) { return f.open; }));
}

const std::vector<std::string>& consoleLines() { return state().console; }

int keyWaitCount() { return state().keyWaits; }

}  // namespace memory

namespace hooks {

void setThreadFaults(const ThreadFaults& faults) {
  threadFaults = faults;
  faultsThread = std::this_thread::get_id();
  threadsAskedFor = 0;
  threadsRunning = 0;
  bytesReadSoFar = 0;
  writesOffTheRunsThread = 0;
}

int threadsStarted() { return threadsRunning; }
int64_t bytesRead() { return bytesReadSoFar; }
int writesOffThread() { return writesOffTheRunsThread; }

}  // namespace hooks
}  // namespace kestrix
