// The I/O engine: the run's two files, every buffer of the run, and every
// thread besides the run's own. The transforms ask it for the bytes they
// read and hand it what they write; they know nothing of threads.
//
// Two services, one per kind of mode:
// - Steps (modes 1 and 3 to 7): a mode lists its reads in the order it
//   makes them and takes their bytes one step at a time. Where the plan
//   says so, a reader thread makes those very reads ahead of the mode into a
//   ring of slots, so that reading and writing overlap and no byte is read
//   twice; else each step is read when it is taken.
// - Held input (mode 2, and every mode of a PNG): the input held in memory
//   for the whole run (mapped where the system can), which the mode reads
//   as it likes on the run's thread. Another thread that filled the next
//   band while the run's thread writes gains a tenth on the clock and costs
//   a fifth more processor time (docs/performance.md): there is none. A
//   PNG's output, whose compression costs many times its reading, is made
//   in pieces on workers and written by the run's thread (writePieces).
//
// The plan is made once per run from what the system granted, and the
// buffers come from that same plan. A failure is kept as a value: the first
// one in the order a run on one thread would meet them, for the driver to
// word. After a failure, reading ahead stops within one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/buffers.h"
#include "platform/platform.h"
#include "raster/failure.h"
#include "raster/layout.h"

namespace kestrix {

// Which of the two services a mode uses.
enum class EngineUse : uint8_t { kSteps, kHeldInput };

// The slots of the ring that a reader thread reads steps into, and the
// slots that steps go through without one: as many as a mode holds at
// most.
constexpr int kReadSlots = 6;
constexpr int kMostHeld = 2;

// Workers that make pieces: past eight, deflating an 8192 x 8192 map gains
// little, and each worker's buffers cost memory (docs/performance.md).
constexpr int kMostWorkers = 8;

struct EnginePlan {
  EngineUse use = EngineUse::kSteps;
  bool readAhead = false;  // steps: a reader thread reads them ahead of the mode
  bool coldInput = false;  // the input is not in the page cache: the system is told what comes next
  // Steps: a mode that reverses the order of rows reads the input from
  // front to back, where the system reads ahead by itself, and writes the
  // output from back to front; else the other way round.
  bool readsForward = false;
  // Held input: the threads that make pieces of the output, the run's own
  // among them.
  int workers = 1;
};

// `processors`: what the system granted the process when the run began.
// `coldInput`: the page cache lacks the input. `outputKeepsHoles`: the
// output's file system takes writes past the end without writing zeros up
// to them (keepsHoles).
EnginePlan planEngine(EngineUse use, int processors, bool coldInput, bool outputKeepsHoles);

// One read of a steps mode: `count` bytes at `offset`, at most
// kBandCapacity - kPageSize.
struct ReadStep {
  int64_t offset = 0;
  int64_t count = 0;
};

// A mode's reads in its order: step k is `step(context, k)`. The mode holds
// the `held` steps it took last (at most kMostHeld); taking another lets go
// of the oldest. The
// engine reads through a copy of the context of its own, as its reader may
// still be at work when a failed mode has returned: make it with stepsOf.
constexpr size_t kStepContextBytes = 64;
struct StepList {
  int64_t count = 0;
  ReadStep (*step)(const void* context, int64_t index) = nullptr;
  const void* context = nullptr;
  size_t contextSize = 0;
  int held = 1;
};

template <typename Context>
StepList stepsOf(int64_t count, ReadStep (*step)(const void* context, int64_t index), const Context& context,
                 int held = 1) {
  static_assert(sizeof(Context) <= kStepContextBytes && std::is_trivially_copyable_v<Context>,
                "the engine keeps a copy of a step list's context");
  return {count, step, &context, sizeof(Context), held};
}

struct EngineThreads;  // the engine's own: its threads, their lock, the ring

struct Engine {
  int input = -1;
  int output = -1;
  EnginePlan plan;
  uint8_t* work = nullptr;  // the mode's work buffer: BufferSizes::work bytes and a page
  Failure failure;          // the first failure of the run, or none
  EngineThreads* threads = nullptr;
};

// Obtains the buffers of `plan` and `sizes` and starts its threads; false,
// with nothing held, when the system refuses the memory. A thread the
// system refuses is done without.
bool startEngine(Engine& engine, int input, int output, const EnginePlan& plan, const BufferSizes& sizes);
// Stops and joins every thread and lets go of every buffer; after a
// failure, at once.
void stopEngine(Engine& engine);

// Steps. beginSteps starts reading ahead where the plan says so; nextStep
// gives the bytes of the next step, placed for its offset (placedFor), or
// nullptr after a failure.
void beginSteps(Engine& engine, const StepList& steps);
const uint8_t* nextStep(Engine& engine);

// Held input. The bytes of the input that BufferSizes asked to hold, in
// memory, for the mode to read from: the file mapped where the system
// maps it, else read whole, at the first call, into a buffer obtained with
// the others, in large reads one after the other (a file system that
// refuses to map a file is often one that is slow per request). nullptr
// after a failed read, kept.
const uint8_t* heldInput(Engine& engine);
// False, with the failure kept, once a page of a mapped input could not be
// given (the file was cut short, the disk failed): the bytes read from it
// since are zeros, not the file's.
bool heldInputIntact(Engine& engine);

// Pieces of the output that take long to make and can be made apart (a
// PNG's deflated rows): made on as many threads as the plan has workers and
// written by the run's thread alone, one after the other in their order,
// each as soon as it and the pieces before it are made, as pigz's writer
// does: a signal's emptying of the output runs on the run's thread and is
// followed by no write. `make` makes piece `index` with the state of worker
// `worker` (0 to workers - 1, each on one thread at a time) and gives its
// bytes, which stay until that worker makes another; a failure it returns
// stops the job. A piece of no bytes writes nothing: a job may only work
// something out for each piece. Where the plan has one worker, or the
// system gives no thread, the run's thread makes and writes each piece in
// turn.
struct PieceBytes {
  const uint8_t* bytes = nullptr;
  int64_t count = 0;
};
struct PieceJob {
  int64_t count = 0;
  Failure (*make)(void* context, int worker, int64_t index, PieceBytes& bytes) = nullptr;
  void* context = nullptr;
};
// The workers a job of `pieces` pieces runs on.
int pieceWorkers(const Engine& engine, int64_t pieces);
// Every piece from `offset` on; `end` is the offset after the last.
bool writePieces(Engine& engine, const PieceJob& job, int64_t offset, int64_t& end);

// Two stages of work over the same items (a PNG's groups of rows:
// inflating, then undoing the filters): with two workers or more in the
// plan, the first runs on a thread of its own up to `ahead` items before
// the second, which runs on the run's thread; else each item goes through
// both on the run's thread, in the same calls. False, with every thread
// joined, once either stage returned false; the stage says why.
struct PipelineJob {
  int64_t count = 0;
  int ahead = 1;
  bool (*first)(void* context, int64_t index) = nullptr;
  bool (*second)(void* context, int64_t index) = nullptr;
  void* context = nullptr;
};
bool runPipeline(const Engine& engine, const PipelineJob& job);

// Work over a grid of items, groups of rows by strips of columns, where an
// item waits on the one above it and the one to its left (a PNG's filters
// undone in place): each strip on a thread of its own, the first on the
// run's thread, one group after another, each as soon as the strip to its
// left is done with it. A strip the system gives no thread is taken by the
// run's thread after its own, in order; so are the strips beyond the
// plan's workers. At most kMostWorkers strips.
struct StripJob {
  int64_t groups = 0;
  int strips = 1;
  void (*work)(void* context, int strip, int64_t group) = nullptr;
  void* context = nullptr;
};
void runStrips(const Engine& engine, const StripJob& job);

// Transfers on the run's thread; each returns false after keeping its
// failure in `engine.failure`.
bool writeOutput(Engine& engine, const uint8_t* bytes, int64_t count, int64_t offset);
// `count` rows of `rowBytes` bytes, `stride` apart in memory, one after
// the other at `offset`.
bool writeRows(Engine& engine, const uint8_t* rows, int64_t rowBytes, int64_t stride, int64_t count, int64_t offset);
// Bytes [offset, offset + count) of the input to the same place in the
// output: inside the kernel where it can, else through a buffer of the
// engine's.
bool copyRegion(Engine& engine, int64_t offset, int64_t count);
// The same to offset `to` of the output.
bool copyRegionTo(Engine& engine, int64_t offset, int64_t count, int64_t to);
// The header and the trailer, which every mode keeps as they are.
bool copyHeader(Engine& engine, const RasterLayout& layout);
bool copyTrailer(Engine& engine, const RasterLayout& layout);

// The input's length, with no engine yet: a pipe or a device has none to
// read, nor has a file of the system's that says it is empty but is not,
// and their bytes would be lost.
Failure readInputLength(int input, int64_t& length);
// All `count` bytes at `offset`, or the failure.
Failure readExactly(int input, uint8_t* into, int64_t count, int64_t offset);

}  // namespace kestrix
