#include "engine/engine.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace kestrix {

struct EngineThreads;

// What the engine holds for a run besides the record the modes see, one
// record a run. All of it is obtained by startEngine and let go by
// stopEngine. Fields marked "shared" are looked at by more than one thread
// and changed only inside `monitor`; the rest belong to one thread each, or
// are set before the threads start. Fields of eight bytes first, so that
// the record has no holes.
struct EngineThreads {
  Monitor* monitor = nullptr;
  Buffer transfer;  // copies that the kernel cannot make, on the run's thread
  Buffer workBlock;
  Buffer slots[kReadSlots];
  Buffer wholeInput;  // a held input, where it is not mapped
  MappedFile mapped;
  int64_t heldOffset = 0;  // where the bytes held start and end in the file,
  int64_t heldEnd = 0;     // and how many of them are read, where not mapped
  int64_t heldRead = 0;

  // Steps: the list, how many the mode took, how many are read, how many
  // the system was told of, and the reader.
  StepList steps;                                                         // shared
  alignas(std::max_align_t) uint8_t stepContext[kStepContextBytes] = {};  // shared
  int64_t taken = 0;                                                      // shared
  int64_t read = 0;                                                       // shared
  int64_t hinted = 0;
  int readerInput = -1;  // the reader's descriptor on the input
  Thread readerThread;
  Failure readerFailure;     // shared
  int input = -1;            // the run's own descriptor on the input
  bool stopReading = false;  // shared
  bool readerDone = false;   // shared
  bool readerRunning = false;
};

namespace {

// A reader thread pays from two processors on; on one, telling the system
// what comes next does as well for a cold input (docs/performance.md has
// the figures).
constexpr int kProcessorsForReadAhead = 2;
// The reads of an input that is held whole, where it is not mapped: large,
// as a file system slow per request answers each at the same cost.
constexpr int64_t kWholeInputPiece = int64_t{8} * 1024 * 1024;
// How far ahead of its reads the system is told of a cold input's steps.
constexpr int64_t kHintWindow = int64_t{16} * 1024 * 1024;

bool keep(Engine& engine, const Failure& failure) {
  if (!failed(engine.failure)) engine.failure = failure;
  return false;
}

// The system reads at most its read-ahead window for one hint: pieces of
// 8 MiB, which no common window exceeds.
constexpr int64_t kHintPiece = int64_t{8} * 1024 * 1024;

void hintRange(int fd, int64_t start, int64_t end) {
  for (int64_t at = start; at < end; at += kHintPiece) adviseWillRead(fd, at, std::min(kHintPiece, end - at));
}

// A run of adjacent steps, told to the system as one range. A run read
// from front to back is not told: the system reads it ahead by itself, and
// better than when told.
struct HintLane {
  int64_t start = 0;
  int64_t end = 0;
  bool forward = false;
};

void tell(int fd, const HintLane& lane) {
  if (!lane.forward) hintRange(fd, lane.start, lane.end);
}

// Adds a step to the lane it adjoins, or to an empty one; else the first
// lane is told and starts afresh. Modes 3 and 4 read two runs at once.
void gather(int fd, HintLane (&lanes)[2], const ReadStep& step) {
  for (HintLane& lane : lanes) {
    if (lane.start == lane.end) {
      lane = {step.offset, step.offset + step.count};
      return;
    }
    if (step.offset + step.count == lane.start) {
      lane.start = step.offset;
      return;
    }
    if (step.offset == lane.end) {
      lane.end += step.count;
      lane.forward = true;
      return;
    }
  }
  tell(fd, lanes[0]);
  lanes[0] = {step.offset, step.offset + step.count};
}

// Keeps the system told of the steps from `index` on, at least half of
// kHintWindow bytes ahead: when less is told, the next window of steps,
// adjacent steps gathered into large ranges, as the system reads a large
// range in large reads and many small ones in small reads.
void hintAhead(EngineThreads& t, int64_t index) {
  int64_t told = 0;
  for (int64_t k = index; k < t.hinted && told < kHintWindow / 2; ++k) told += t.steps.step(t.steps.context, k).count;
  if (told >= kHintWindow / 2 || t.hinted >= t.steps.count) return;
  HintLane lanes[2];
  int64_t added = 0;
  int64_t k = std::max(t.hinted, index);
  for (; k < t.steps.count && added < kHintWindow; ++k) {
    const ReadStep step = t.steps.step(t.steps.context, k);
    gather(t.readerInput, lanes, step);
    added += step.count;
  }
  for (const HintLane& lane : lanes) tell(t.readerInput, lane);
  t.hinted = k;
}

uint8_t* slotFor(EngineThreads& t, int64_t index, const ReadStep& step) {
  return placedFor(t.slots[index % kReadSlots].bytes, step.offset);
}

void readSteps(void* argument) {
  auto& engine = *static_cast<Engine*>(argument);
  EngineThreads& t = *engine.threads;
  for (int64_t index = 0;; ++index) {
    enterMonitor(t.monitor);
    // The slot of this step is free once the mode has let go of the step
    // that used it before, kReadSlots steps back.
    while (!t.stopReading && index < t.steps.count && index >= t.taken - t.steps.held + kReadSlots) {
      waitInMonitor(t.monitor);
    }
    const bool done = t.stopReading || index >= t.steps.count;
    if (done) t.readerDone = true;
    leaveMonitor(t.monitor);
    if (done) return;
    if (engine.plan.coldInput) hintAhead(t, index);
    const ReadStep step = t.steps.step(t.steps.context, index);
    const Failure failure = readExactly(t.readerInput, slotFor(t, index, step), step.count, step.offset);
    enterMonitor(t.monitor);
    if (failed(failure)) {
      t.readerFailure = failure;
      t.readerDone = true;
    } else {
      t.read = index + 1;
    }
    wakeAllInMonitor(t.monitor);
    leaveMonitor(t.monitor);
    if (failed(failure)) return;
  }
}

void stopReader(EngineThreads& t) {
  if (!t.readerRunning) return;
  enterMonitor(t.monitor);
  t.stopReading = true;
  wakeAllInMonitor(t.monitor);
  leaveMonitor(t.monitor);
  joinThread(t.readerThread);
  t.readerRunning = false;
}

void releaseAll(EngineThreads& t) {
  releaseBuffer(t.transfer);
  releaseBuffer(t.workBlock);
  releaseBuffer(t.wholeInput);
  unmapFile(t.mapped);
  for (Buffer& slot : t.slots) releaseBuffer(slot);
  if (t.readerInput >= 0 && t.readerInput != t.input) closeFile(t.readerInput);
  destroyMonitor(t.monitor);
  t = EngineThreads{};
}

// The input is mapped where the system can, else a buffer is obtained to
// read it into, and a cold input's pages are asked for, so that the system
// reads them in large reads.
bool holdInput(EngineThreads& t, const BufferSizes& sizes, bool coldInput) {
  if (sizes.held <= 0) return true;
  t.heldOffset = sizes.heldOffset;
  t.heldEnd = sizes.heldOffset + sizes.held;
  // A mapped input populates itself in large reads; told first, the system
  // would read it in smaller pages, which cost more to map.
  if (mapFile(t.input, sizes.heldOffset, sizes.held, t.mapped)) return true;
  if (coldInput) hintRange(t.input, t.heldOffset, t.heldEnd);
  return obtainBuffer(t.wholeInput, sizes.held, false);
}

bool obtainAll(EngineThreads& t, const EnginePlan& plan, const BufferSizes& sizes) {
  if (!obtainBuffer(t.transfer, kBandCapacity, false)) return false;
  if (!holdInput(t, sizes, plan.coldInput)) return false;
  if (sizes.work > 0 && !obtainBuffer(t.workBlock, sizes.work, sizes.pagesTaken)) return false;
  if (plan.use == EngineUse::kSteps) {
    const int slots = plan.readAhead ? kReadSlots : kMostHeld;
    for (int s = 0; s < slots; ++s) {
      if (!obtainBuffer(t.slots[s], kBandCapacity, false)) return false;
    }
  }
  return true;
}

}  // namespace

EnginePlan planEngine(EngineUse use, int processors, bool coldInput, bool outputKeepsHoles) {
  EnginePlan plan;
  if (use == EngineUse::kHeldInput) plan.workers = std::clamp(processors, 1, kMostWorkers);
  plan.use = use;
  plan.coldInput = coldInput;
  plan.readsForward = use == EngineUse::kSteps && outputKeepsHoles;
  if (use == EngineUse::kSteps) plan.readAhead = processors >= kProcessorsForReadAhead;
  return plan;
}

bool startEngine(Engine& engine, int input, int output, const EnginePlan& plan, const BufferSizes& sizes) {
  engine = Engine{};
  // The run's own: a second engine has a record of its own, and wipes none.
  auto* threads = new (std::nothrow) EngineThreads;
  if (threads == nullptr) return false;
  EngineThreads& t = *threads;
  engine.input = input;
  engine.output = output;
  engine.plan = plan;
  engine.threads = &t;
  t.input = input;
  t.readerInput = input;
  if (!obtainAll(t, plan, sizes)) {
    releaseAll(t);
    delete threads;
    engine.threads = nullptr;
    return false;
  }
  engine.work = t.workBlock.bytes;
  // Without a monitor there are no threads; the plan, for which the
  // buffers were obtained, stays as it is.
  if (plan.readAhead) t.monitor = createMonitor();
  if (t.monitor == nullptr) return true;
  // The reader reads through a descriptor of its own where there is one,
  // so that it does not contend with the run's thread for one, and the
  // system sees its reads in their order.
  if (plan.readAhead) {
    const int own = reopenForReading(input);
    if (own >= 0) t.readerInput = own;
  }
  return true;
}

void stopEngine(Engine& engine) {
  if (engine.threads == nullptr) return;
  EngineThreads& t = *engine.threads;
  stopReader(t);
  releaseAll(t);
  delete engine.threads;
  engine.threads = nullptr;
  engine.work = nullptr;
}

namespace {

// A mode that asks for the service it was not started for would read into
// buffers the plan never obtained: a fault of the program, caught here.
void requireService(const Engine& engine, EngineUse use) {
  if (engine.plan.use != use) std::abort();
}

}  // namespace

void beginSteps(Engine& engine, const StepList& steps) {
  requireService(engine, EngineUse::kSteps);
  EngineThreads& t = *engine.threads;
  static_assert(kMostHeld < kReadSlots, "a reader always has a slot to read into");
  t.steps = steps;
  std::memcpy(t.stepContext, steps.context, std::min(steps.contextSize, kStepContextBytes));
  t.steps.context = t.stepContext;
  t.taken = 0;
  t.read = 0;
  t.hinted = 0;
  t.stopReading = false;
  t.readerDone = false;
  t.readerFailure = Failure{};
  if (engine.plan.readAhead && steps.count > 1 && t.monitor != nullptr) {
    t.readerRunning = startThread(t.readerThread, readSteps, &engine);
  }
}

const uint8_t* nextStep(Engine& engine) {
  EngineThreads& t = *engine.threads;
  const int64_t index = t.taken;
  const ReadStep step = t.steps.step(t.steps.context, index);
  if (!t.readerRunning) {
    // Without a reader only the steps held need slots: the same few, which
    // stay in the caches.
    uint8_t* bytes = placedFor(t.slots[index % t.steps.held].bytes, step.offset);
    if (engine.plan.coldInput) hintAhead(t, index);
    const Failure failure = readExactly(t.readerInput, bytes, step.count, step.offset);
    if (failed(failure)) {
      keep(engine, failure);
      return nullptr;
    }
    t.taken = index + 1;
    return bytes;
  }
  uint8_t* bytes = slotFor(t, index, step);
  enterMonitor(t.monitor);
  while (t.read <= index && !t.readerDone) waitInMonitor(t.monitor);
  const bool ready = t.read > index;
  if (ready) {
    t.taken = index + 1;
    wakeAllInMonitor(t.monitor);
  }
  const Failure failure = t.readerFailure;
  leaveMonitor(t.monitor);
  if (ready) return bytes;
  keep(engine, failure);
  return nullptr;
}

const uint8_t* heldInput(Engine& engine) {
  requireService(engine, EngineUse::kHeldInput);
  EngineThreads& t = *engine.threads;
  if (t.mapped.bytes != nullptr) return t.mapped.bytes;
  uint8_t* bytes = placedFor(t.wholeInput.bytes, t.heldOffset);
  for (; t.heldRead < t.heldEnd - t.heldOffset;) {
    const int64_t piece = std::min(t.heldEnd - t.heldOffset - t.heldRead, kWholeInputPiece);
    const Failure failure = readExactly(engine.input, bytes + t.heldRead, piece, t.heldOffset + t.heldRead);
    if (failed(failure)) {
      keep(engine, failure);
      return nullptr;
    }
    t.heldRead += piece;
  }
  return bytes;
}

bool heldInputIntact(Engine& engine) {
  if (engine.threads->mapped.bytes == nullptr || !mappedPagesLost()) return true;
  // A file now shorter than the bytes held was cut; else the system
  // failed a read.
  const int64_t length = fileLength(engine.input);
  const bool cut = length >= 0 && length < engine.threads->heldEnd;
  return keep(engine, inputFailure(cut ? FailureCause::kUnexpectedEnd : FailureCause::kSystem, EIO));
}

namespace {

// A piece job under way: the next piece to make, how many are written,
// which worker holds each made piece not yet written, and the first
// failure, which stops every worker.
struct PieceRun {
  Engine* engine = nullptr;
  const PieceJob* job = nullptr;
  Monitor* monitor = nullptr;
  int64_t claimed = 0;              // shared
  int64_t written = 0;              // shared
  int64_t made[kMostWorkers] = {};  // shared: the piece each worker holds made, or -1
  PieceBytes bytes[kMostWorkers];   // shared: its bytes
  Failure failure;                  // shared
};

struct PieceWorker {
  PieceRun* run = nullptr;
  int worker = 0;
  Thread thread;
};

// Ends the job with `failure` where none came before.
void failPieces(PieceRun& run, const Failure& failure) {
  enterMonitor(run.monitor);
  if (!failed(run.failure)) run.failure = failure;
  wakeAllInMonitor(run.monitor);
  leaveMonitor(run.monitor);
}

// A worker: claims the next piece, makes it, hands it to the run's thread,
// and waits until it is written, as its bytes stay only until it makes
// another; until none is left or one failed. Workers never write: the
// run's thread alone does, so that a signal's emptying of the output,
// which runs there, is never followed by a write.
void makePieces(void* argument) {
  auto& worker = *static_cast<PieceWorker*>(argument);
  PieceRun& run = *worker.run;
  for (;;) {
    enterMonitor(run.monitor);
    const bool over = failed(run.failure) || run.claimed == run.job->count;
    const int64_t index = run.claimed;
    if (!over) ++run.claimed;
    leaveMonitor(run.monitor);
    if (over) return;
    PieceBytes piece;
    const Failure failure = run.job->make(run.job->context, worker.worker, index, piece);
    if (failed(failure)) return failPieces(run, failure);
    enterMonitor(run.monitor);
    run.bytes[worker.worker] = piece;
    run.made[worker.worker] = index;
    wakeAllInMonitor(run.monitor);
    while (!failed(run.failure) && run.written <= index) waitInMonitor(run.monitor);
    leaveMonitor(run.monitor);
  }
}

// The run's thread while the workers make the pieces: each piece written as
// soon as it and those before it are made, in order.
void writeMadePieces(PieceRun& run, int workers, int64_t& offset) {
  for (;;) {
    enterMonitor(run.monitor);
    int holder = -1;
    while (!failed(run.failure) && run.written < run.job->count) {
      for (int w = 0; w < workers && holder < 0; ++w) {
        if (run.made[w] == run.written) holder = w;
      }
      if (holder >= 0) break;
      waitInMonitor(run.monitor);
    }
    const bool over = holder < 0;
    const PieceBytes piece = over ? PieceBytes{} : run.bytes[holder];
    leaveMonitor(run.monitor);
    if (over) return;
    if (piece.count > 0 && writeAt(run.engine->output, piece.bytes, piece.count, offset) != piece.count) {
      return failPieces(run, outputFailure(errno));
    }
    offset += piece.count;
    enterMonitor(run.monitor);
    run.made[holder] = -1;
    ++run.written;
    wakeAllInMonitor(run.monitor);
    leaveMonitor(run.monitor);
  }
}

// One worker, the run's thread: each piece made, then written.
Failure makeAndWritePieces(const Engine& engine, const PieceJob& job, int64_t& offset) {
  for (int64_t index = 0; index < job.count; ++index) {
    PieceBytes piece;
    if (const Failure failure = job.make(job.context, 0, index, piece); failed(failure)) return failure;
    if (piece.count > 0 && writeAt(engine.output, piece.bytes, piece.count, offset) != piece.count) {
      return outputFailure(errno);
    }
    offset += piece.count;
  }
  return Failure{};
}

}  // namespace

int pieceWorkers(const Engine& engine, int64_t pieces) {
  return static_cast<int>(std::clamp<int64_t>(pieces, 1, engine.plan.workers));
}

bool writePieces(Engine& engine, const PieceJob& job, int64_t offset, int64_t& end) {
  requireService(engine, EngineUse::kHeldInput);
  end = offset;
  const int workers = pieceWorkers(engine, job.count);
  PieceRun run;
  run.engine = &engine;
  run.job = &job;
  std::fill(std::begin(run.made), std::end(run.made), int64_t{-1});
  PieceWorker pool[kMostWorkers];
  int started = 0;
  if (workers > 1) run.monitor = createMonitor();
  if (run.monitor != nullptr) {
    for (int w = 0; w < workers; ++w) {
      pool[started] = {&run, started, Thread{}};
      if (startThread(pool[started].thread, makePieces, &pool[started])) ++started;
    }
  }
  // Where the system gave no thread, the run's thread makes them all.
  if (started == 0) {
    destroyMonitor(run.monitor);
    const Failure failure = makeAndWritePieces(engine, job, end);
    return failed(failure) ? keep(engine, failure) : true;
  }
  writeMadePieces(run, started, end);
  for (int w = 0; w < started; ++w) joinThread(pool[w].thread);
  destroyMonitor(run.monitor);
  if (failed(run.failure)) return keep(engine, run.failure);
  return true;
}

namespace {

// A pipeline under way: how far each stage got, and whether one failed.
struct PipelineRun {
  const PipelineJob* job = nullptr;
  Monitor* monitor = nullptr;
  int64_t firstDone = 0;   // shared
  int64_t secondDone = 0;  // shared
  bool stopped = false;    // shared
};

void runFirstStage(void* argument) {
  auto& run = *static_cast<PipelineRun*>(argument);
  for (int64_t index = 0; index < run.job->count; ++index) {
    enterMonitor(run.monitor);
    // The item's place is free once the second stage is done with the one
    // `ahead` items before it.
    while (!run.stopped && index >= run.secondDone + run.job->ahead) waitInMonitor(run.monitor);
    const bool stopped = run.stopped;
    leaveMonitor(run.monitor);
    if (stopped) return;
    const bool done = run.job->first(run.job->context, index);
    enterMonitor(run.monitor);
    if (done) run.firstDone = index + 1;
    if (!done) run.stopped = true;
    wakeAllInMonitor(run.monitor);
    leaveMonitor(run.monitor);
    if (!done) return;
  }
}

}  // namespace

bool runPipeline(const Engine& engine, const PipelineJob& job) {
  requireService(engine, EngineUse::kHeldInput);
  PipelineRun run;
  run.job = &job;
  Thread thread;
  bool threaded = engine.plan.workers > 1 && job.count > 1 && (run.monitor = createMonitor()) != nullptr;
  threaded = threaded && startThread(thread, runFirstStage, &run);
  bool done = true;
  for (int64_t index = 0; index < job.count && done; ++index) {
    if (!threaded) {
      done = job.first(job.context, index) && job.second(job.context, index);
      continue;
    }
    enterMonitor(run.monitor);
    while (!run.stopped && run.firstDone <= index) waitInMonitor(run.monitor);
    done = run.firstDone > index;
    leaveMonitor(run.monitor);
    done = done && job.second(job.context, index);
    enterMonitor(run.monitor);
    if (done) run.secondDone = index + 1;
    if (!done) run.stopped = true;
    wakeAllInMonitor(run.monitor);
    leaveMonitor(run.monitor);
  }
  if (threaded) joinThread(thread);
  destroyMonitor(run.monitor);
  return done;
}

namespace {

// A strip job under way: the groups each strip is done with.
struct StripRun {
  const StripJob* job = nullptr;
  Monitor* monitor = nullptr;
  int64_t done[kMostWorkers] = {};  // shared
};

struct StripWorker {
  StripRun* run = nullptr;
  int strip = 0;
  Thread thread;
};

// A strip's groups in order, each after the strip to its left is done with
// it. What that strip is known to be done with is asked again only when
// the strip gets there, so a strip that keeps a group behind its left
// takes the monitor once a group.
void runStrip(StripRun& run, int strip) {
  const StripJob& job = *run.job;
  int64_t leftDone = strip == 0 ? job.groups : 0;
  for (int64_t group = 0; group < job.groups; ++group) {
    if (leftDone <= group) {
      enterMonitor(run.monitor);
      while (run.done[strip - 1] <= group) waitInMonitor(run.monitor);
      leftDone = run.done[strip - 1];
      leaveMonitor(run.monitor);
    }
    job.work(job.context, strip, group);
    enterMonitor(run.monitor);
    run.done[strip] = group + 1;
    wakeAllInMonitor(run.monitor);
    leaveMonitor(run.monitor);
  }
}

void runStripOnThread(void* argument) {
  auto& worker = *static_cast<StripWorker*>(argument);
  runStrip(*worker.run, worker.strip);
}

}  // namespace

void runStrips(const Engine& engine, const StripJob& job) {
  requireService(engine, EngineUse::kHeldInput);
  const int threaded = std::min(job.strips, engine.plan.workers);
  StripRun run;
  run.job = &job;
  if (threaded > 1) run.monitor = createMonitor();
  if (run.monitor == nullptr) {
    // A strip at a time, each whole before the next.
    for (int strip = 0; strip < job.strips; ++strip) {
      for (int64_t group = 0; group < job.groups; ++group) job.work(job.context, strip, group);
    }
    return;
  }
  StripWorker pool[kMostWorkers];
  int started = 1;
  while (started < threaded) {
    pool[started] = {&run, started, Thread{}};
    if (!startThread(pool[started].thread, runStripOnThread, &pool[started])) break;
    ++started;
  }
  for (int strip = 0; strip < job.strips; ++strip) {
    if (strip == 0 || strip >= started) runStrip(run, strip);
  }
  for (int w = 1; w < started; ++w) joinThread(pool[w].thread);
  destroyMonitor(run.monitor);
}

bool writeOutput(Engine& engine, const uint8_t* bytes, int64_t count, int64_t offset) {
  if (writeAt(engine.output, bytes, count, offset) != count) return keep(engine, outputFailure(errno));
  return true;
}

bool writeRows(Engine& engine, const uint8_t* rows, int64_t rowBytes, int64_t stride, int64_t count, int64_t offset) {
  if (writeRowsAt(engine.output, rows, rowBytes, stride, count, offset) != count * rowBytes) {
    return keep(engine, outputFailure(errno));
  }
  return true;
}

bool copyRegionTo(Engine& engine, int64_t offset, int64_t count, int64_t to) {
  bool copiedAny = false;
  while (count > 0) {
    const int64_t copied = copyInKernel(engine.input, offset, engine.output, to, count);
    // Any failure of the kernel copy, whether it cannot copy between these
    // files or a transfer failed, goes on through plain reads and writes,
    // which tell which of the two files is at fault; so does a first copy
    // that moves nothing, as some file systems answer where they cannot
    // copy (coreutils reads then too). Once bytes have moved, nothing
    // more to copy is the input's end.
    if (copied < 0 || (copied == 0 && !copiedAny)) break;
    if (copied == 0) return keep(engine, inputFailure(FailureCause::kUnexpectedEnd));
    copiedAny = true;
    offset += copied;
    to += copied;
    count -= copied;
  }
  while (count > 0) {
    const int64_t block = std::min(count, kBandTarget);
    uint8_t* bytes = placedFor(engine.threads->transfer.bytes, offset);
    const Failure failure = readExactly(engine.input, bytes, block, offset);
    if (failed(failure)) return keep(engine, failure);
    if (!writeOutput(engine, bytes, block, to)) return false;
    offset += block;
    to += block;
    count -= block;
  }
  return true;
}

bool copyRegion(Engine& engine, int64_t offset, int64_t count) { return copyRegionTo(engine, offset, count, offset); }

bool copyHeader(Engine& engine, const RasterLayout& layout) { return copyRegion(engine, 0, layout.headerLength); }

bool copyTrailer(Engine& engine, const RasterLayout& layout) {
  return copyRegion(engine, layout.fileSize - layout.trailerLength, layout.trailerLength);
}

Failure readExactly(int input, uint8_t* into, int64_t count, int64_t offset) {
  const int64_t got = readAt(input, into, count, offset);
  if (got == count) return Failure{};
  if (got >= 0) return inputFailure(FailureCause::kUnexpectedEnd);
  return inputFailure(FailureCause::kSystem, errno);
}

Failure readInputLength(int input, int64_t& length) {
  if (isRegularFile(input) == 0) return inputFailure(FailureCause::kNotRegularFile);
  length = fileLength(input);
  if (length < 0) return inputFailure(FailureCause::kSystem, errno);
  // The system's own files (/proc) call themselves regular and empty, yet
  // have bytes to read: their length is unknown.
  if (length == 0) {
    uint8_t probe = 0;
    const int64_t got = readAt(input, &probe, 1, 0);
    if (got < 0) return inputFailure(FailureCause::kSystem, errno);
    if (got > 0) return inputFailure(FailureCause::kNotRegularFile);
  }
  return Failure{};
}

}  // namespace kestrix
