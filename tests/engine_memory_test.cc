// The engine over files in memory: what the run does when the processors
// the system grants change while it runs, when threads are refused, and
// how soon a failed run stops reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "engine/engine.h"
#include "platform/platform-hooks.h"
#include "platform/platform-memory.h"
#include "platform/platform.h"
#include "png_builder.h"
#include "png_reading.h"
#include "rasters.h"
#include "reference.h"
#include "threaded_cases.h"

namespace kestrix {
namespace {

using test::Bytes;
using test::Geometry;
using test::runDriver;

// Large enough for the quarter turn to take several bands and
// for the other modes to read many steps ahead.
constexpr Geometry kGeometry{3000, 700, 2, 18, 26};

Bytes inputFor(const Geometry& g) {
  const auto pixels =
      static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * static_cast<size_t>(g.bytesPerPixel);
  return test::seededBytes(static_cast<size_t>(g.header) + pixels + static_cast<size_t>(g.trailer), 11);
}

std::vector<std::string> argumentsFor(int mode, const Geometry& g) {
  return {"in.raw",
          "out.raw",
          std::to_string(mode),
          std::to_string(g.width),
          std::to_string(g.height),
          std::to_string(g.bytesPerPixel * 8),
          std::to_string(g.header),
          std::to_string(g.trailer)};
}

void runAndCompare(int mode, const std::vector<int>& processorCounts, const std::string& what, bool keepsHoles = true) {
  const Bytes input = inputFor(kGeometry);
  memory::reset();
  memory::setKeepsHoles(keepsHoles);
  memory::setProcessorCounts(processorCounts);
  memory::putFile("in.raw", input);
  ASSERT_EQ(runDriver(argumentsFor(mode, kGeometry)), 0) << what;
  EXPECT_TRUE(*memory::findFile("out.raw") == test::referenceRun(mode, kGeometry, input, false, false)) << what;
  EXPECT_EQ(memory::openDescriptorCount(), 0) << what;
}

// A mode that asks the engine for the service it was not started for is a
// fault of the program, caught before any buffer is touched.
#if !defined(_WIN32)
TEST(EngineDeathTest, TheOtherServiceIsRefused) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (const EngineUse started : {EngineUse::kSteps, EngineUse::kHeldInput}) {
    memory::reset();
    memory::putFile("in.raw", Bytes(64, 1));
    const int input = openForReading("in.raw");
    const int output = openForWriting("out.raw");
    Engine engine;
    EnginePlan plan;
    plan.use = started;
    ASSERT_TRUE(startEngine(engine, input, output, plan, BufferSizes{kBandCapacity, false}));
    const ReadStep step{0, 64};
    const auto only = [](const void* context, int64_t) { return *static_cast<const ReadStep*>(context); };
    if (started == EngineUse::kSteps) {
      EXPECT_DEATH(heldInput(engine), "");
    } else {
      EXPECT_DEATH(beginSteps(engine, stepsOf(1, only, step)), "");
    }
    stopEngine(engine);
    closeFile(input);
    closeFile(output);
  }
}
#endif

// The in-memory twin as the threaded cases' stand-in: files in memory, the
// processor counts it is told, no page cache.
std::vector<int> memoryProcessors() { return {1, 2, 8}; }

void memoryPrepare(const Bytes& input, int processors) {
  memory::reset();
  memory::setProcessorCounts({processors});
  memory::putFile("in.raw", input);
}

test::ThreadedRun memoryRun(int mode, const Geometry& g, bool fullDisk) {
  if (fullDisk) memory::setWriteFailure(ENOSPC);
  test::ThreadedRun run;
  run.status = runDriver(argumentsFor(mode, g));
  run.lines = memory::consoleLines();
  return run;
}

Bytes memoryOutput() {
  const std::vector<uint8_t>* output = memory::findFile("out.raw");
  return output == nullptr ? Bytes{} : *output;
}

void memoryColdInput() {}
int memoryOpenDescriptors() { return memory::openDescriptorCount(); }

const test::StandIn kMemory = {memoryProcessors, memoryPrepare,   memoryRun,
                               memoryOutput,     memoryColdInput, memoryOpenDescriptors};

TEST(EngineTest, ThreadsOfThePlanRunAndRefusedOnesChangeNoByte) {
  test::threadsOfThePlanRunAndRefusedOnesChangeNoByte(kMemory);
}

TEST(EngineTest, ReadThatFailsOnAnotherThreadIsReportedOnce) {
  test::readThatFailsOnAnotherThreadIsReportedOnce(kMemory);
}

TEST(EngineTest, FailedRunStopsReadingAhead) { test::failedRunStopsReadingAhead(kMemory); }

// A file system that answers a kernel copy with 0 bytes where it cannot
// copy: the header and trailer, and the copies of modes 2 to 7, go on
// through reads and writes instead of taking it for the input's end.
TEST(EngineTest, KernelCopyThatMovesNothingFallsBackToReads) {
  const Bytes input = inputFor(kGeometry);
  for (int mode = 1; mode <= 7; ++mode) {
    memory::reset();
    memory::setKernelCopyMovesNothing(true);
    memory::putFile("in.raw", input);
    ASSERT_EQ(runDriver(argumentsFor(mode, kGeometry)), 0) << "mode " << mode;
    EXPECT_TRUE(*memory::findFile("out.raw") == test::referenceRun(mode, kGeometry, input, false, false))
        << "mode " << mode;
  }
}

// A container's processor set, a scheduler or `taskset -p` may change what
// the process may run on at any moment: the run plans once, from one
// answer, and obtains its buffers for that same plan.
TEST(EngineTest, ProcessorsThatChangeDuringTheRunChangeNothing) {
  const std::vector<int> kChanges[] = {{8, 1}, {1, 8}, {4, 1, 8}, {2, 16}, {16, 2}};
  for (int mode = 1; mode <= 7; ++mode) {
    for (const std::vector<int>& changes : kChanges) {
      const std::string what = "mode " + std::to_string(mode) + ", from " + std::to_string(changes.front());
      runAndCompare(mode, changes, what);
      EXPECT_EQ(memory::processorQuestions(), 1) << what;
    }
  }
}

// Every thread the system refuses, from the first on or from a later one,
// is done without: the output is the same.

// Where the output's file system keeps holes, the modes that reverse the
// order of rows read forward and write from back to front; elsewhere the
// other way round. Both give the same output, with and without a reader,
// also for a whole-area half turn whose area ends in a piece of a chunk and
// a few bytes that belong to no pixel.
TEST(EngineTest, BothOrdersOfReadingGiveTheSameOutput) {
  const Geometry kOddArea{0, 0, 3, 18, 26};  // 4,200,001 bytes between header and trailer
  for (const bool keepsHoles : {true, false}) {
    for (const int processors : {1, 8}) {
      for (const int mode : {1, 3, 4, 5, 6, 7}) {
        const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(processors) + " processors, " +
                                 (keepsHoles ? "reading forward" : "reading backward");
        runAndCompare(mode, {processors}, what, keepsHoles);
      }
      const Bytes input = test::seededBytes(18 + 4'200'001 + 26, 5);
      memory::reset();
      memory::setKeepsHoles(keepsHoles);
      memory::setProcessorCounts({processors});
      memory::putFile("in.raw", input);
      ASSERT_EQ(runDriver({"in.raw", "out.raw", "1", "0", "0", "24", "18", "26"}), 0);
      EXPECT_TRUE(*memory::findFile("out.raw") == test::referenceRun(1, kOddArea, input, false, false))
          << "mode 1, a fragment, " << processors << " processors, keeps holes " << keepsHoles;
    }
  }
}

}  // namespace
}  // namespace kestrix

namespace kestrix {
namespace {

// A PNG's pieces are made on as many workers as there are processors, and
// on the run's thread alone where threads are refused: the file is the
// same byte for byte, and its pixels the reference turn's. The workers
// write nothing: the run's thread writes every piece, so that a signal's
// emptying of the output, which runs there, is followed by no write.
TEST(EngineTest, PngIsTheSameOnAnyNumberOfWorkers) {
  // Over 4 MiB of pixels, every filter on its rows, so that the filters
  // are undone in strips on the workers too.
  const Bytes pixels = test::seededBytes(1600 * 1400 * 2, 12);
  const test::PngBytes input = test::everyFilterPng(1600, 1400, 16, 0, pixels, 2);
  for (const int mode : {1, 2, 6}) {
    Bytes first;
    for (const int processors : {1, 2, 8, -8}) {
      memory::reset();
      memory::setProcessorCounts({processors < 0 ? -processors : processors});
      hooks::setThreadFaults({processors < 0 ? 1 : 0, 0});
      memory::putFile("in.png", input);
      const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(processors) + " processors";
      ASSERT_EQ(runDriver({"in.png", "out.png", std::to_string(mode)}), 0) << what;
      EXPECT_EQ(hooks::writesOffThread(), 0) << what;
      if (processors > 1) {
        EXPECT_GT(hooks::threadsStarted(), 0) << what;
      }
      const Bytes& out = *memory::findFile("out.png");
      if (first.empty()) first = out;
      EXPECT_TRUE(out == first) << what;
      const test::ReadPng read = test::readPngWithSpng(out);
      ASSERT_TRUE(read.read) << what;
      hooks::setThreadFaults({0, 0});
      const Bytes stored =
          test::referenceRun(mode, Geometry{1600, 1400, 2, 0, 0}, test::rowsInOtherOrder(pixels, 3200), false, false);
      EXPECT_TRUE(read.pixels == test::rowsInOtherOrder(stored, (mode == 2 ? 1400 : 1600) * 2)) << what;
    }
  }
}

}  // namespace
}  // namespace kestrix

namespace kestrix {
namespace {

// What a pipeline's stages saw: each item's first stage before its second,
// every item's second stage in order, and at most `ahead` first stages
// ahead of the second; a stage fails at its `failAt`-th item.
struct Stages {
  int ahead = 1;
  int64_t failFirstAt = -1;
  int64_t failSecondAt = -1;
  std::atomic<int64_t> firstDone{0};
  std::atomic<int64_t> secondDone{0};
  std::atomic<bool> outOfOrder{false};
};

bool firstStage(void* context, int64_t index) {
  auto& stages = *static_cast<Stages*>(context);
  if (index != stages.firstDone.load() || index >= stages.secondDone.load() + stages.ahead) stages.outOfOrder = true;
  if (index == stages.failFirstAt) return false;
  stages.firstDone = index + 1;
  return true;
}

bool secondStage(void* context, int64_t index) {
  auto& stages = *static_cast<Stages*>(context);
  if (index != stages.secondDone.load() || index >= stages.firstDone.load()) stages.outOfOrder = true;
  if (index == stages.failSecondAt) return false;
  stages.secondDone = index + 1;
  return true;
}

// On one worker and on two, and with the thread refused: every item through
// both stages in order, or the run stops at the stage that failed.
TEST(EngineTest, PipelineRunsBothStagesInOrderAndStopsAtAFailure) {
  struct Case {
    int64_t failFirstAt;
    int64_t failSecondAt;
  };
  for (const int workers : {1, 2, -2}) {
    for (const Case c : {Case{-1, -1}, Case{0, -1}, Case{37, -1}, Case{-1, 0}, Case{-1, 63}, Case{99, -1}}) {
      memory::reset();
      hooks::setThreadFaults({workers < 0 ? 1 : 0, 0});
      memory::putFile("in.raw", Bytes(64, 1));
      const int input = openForReading("in.raw");
      const int output = openForWriting("out.raw");
      EnginePlan plan = planEngine(EngineUse::kHeldInput, workers < 0 ? -workers : workers, false, true);
      Engine engine;
      ASSERT_TRUE(startEngine(engine, input, output, plan, BufferSizes{}));
      Stages stages;
      stages.ahead = 3;
      stages.failFirstAt = c.failFirstAt;
      stages.failSecondAt = c.failSecondAt;
      const bool done = runPipeline(engine, {100, stages.ahead, firstStage, secondStage, &stages});
      const std::string what = std::to_string(workers) + " workers, failing at " + std::to_string(c.failFirstAt) +
                               " / " + std::to_string(c.failSecondAt);
      EXPECT_EQ(done, c.failFirstAt < 0 && c.failSecondAt < 0) << what;
      EXPECT_FALSE(stages.outOfOrder) << what;
      const int64_t stoppedAt = c.failFirstAt >= 0 ? c.failFirstAt : c.failSecondAt >= 0 ? c.failSecondAt : 100;
      EXPECT_EQ(stages.secondDone.load(), stoppedAt) << what;
      stopEngine(engine);
      closeFile(input);
      closeFile(output);
      hooks::setThreadFaults({0, 0});
    }
  }
}

// What a strip job's items saw: each item after the one above it and the
// one to its left, and each once.
struct Grid {
  static constexpr int64_t kGroups = 60;
  std::atomic<int64_t> done[kMostWorkers] = {};
  std::atomic<bool> outOfOrder{false};
  std::atomic<int64_t> items{0};
};

void gridItem(void* context, int strip, int64_t group) {
  auto& grid = *static_cast<Grid*>(context);
  if (grid.done[strip].load() != group || (strip > 0 && grid.done[strip - 1].load() <= group)) grid.outOfOrder = true;
  grid.done[strip] = group + 1;
  ++grid.items;
}

// Strips on as many workers as they are and the plan has, fewer than the
// strips, and with threads refused from the first or the second: every item
// once, each after the one above and the one to its left.
TEST(EngineTest, StripsRunEveryItemAfterTheOnesItWaitsOn) {
  for (const int workers : {1, 2, 8}) {
    for (const int strips : {1, 3, 8}) {
      for (const int refuseFrom : {0, 1, 2}) {
        memory::reset();
        hooks::setThreadFaults({refuseFrom, 0});
        memory::putFile("in.raw", Bytes(64, 1));
        const int input = openForReading("in.raw");
        const int output = openForWriting("out.raw");
        Engine engine;
        ASSERT_TRUE(
            startEngine(engine, input, output, planEngine(EngineUse::kHeldInput, workers, false, true), BufferSizes{}));
        Grid grid;
        runStrips(engine, {Grid::kGroups, strips, gridItem, &grid});
        const std::string what = std::to_string(workers) + " workers, " + std::to_string(strips) +
                                 " strips, threads refused from " + std::to_string(refuseFrom);
        EXPECT_FALSE(grid.outOfOrder) << what;
        EXPECT_EQ(grid.items.load(), Grid::kGroups * strips) << what;
        if (refuseFrom == 0) {
          EXPECT_EQ(hooks::threadsStarted(), std::min(workers, strips) - 1) << what;
        }
        stopEngine(engine);
        closeFile(input);
        closeFile(output);
        hooks::setThreadFaults({0, 0});
      }
    }
  }
}

}  // namespace
}  // namespace kestrix

namespace kestrix {
namespace {

// A picture of 1024 x 1024 16-bit heights of one kind.
Bytes heightsOf(const char* kind) {
  constexpr int kSide = 1024;
  Bytes pixels(size_t{kSide} * kSide * 2);
  const Bytes noise = test::seededBytes(pixels.size(), 31);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint16_t height = 0;
      const std::string name = kind;
      if (name == "noise")
        height = static_cast<uint16_t>(noise[(y * kSide + x) * 2] << 8 | noise[(y * kSide + x) * 2 + 1]);
      if (name == "ramp") height = static_cast<uint16_t>(x * 37 + y * 5);
      if (name == "flat") height = (x - 400) * (x - 400) + (y - 500) * (y - 500) < 300 * 300 ? 40000 : 9000;
      // Noise above a ramp: pieces of both, and one of each, which take
      // other compressions and filters than their neighbours.
      if (name == "halves") {
        height = y < 600 ? static_cast<uint16_t>(noise[(y * kSide + x) * 2] << 8 | noise[(y * kSide + x) * 2 + 1])
                         : static_cast<uint16_t>(x * 37 + y * 5);
      }
      // Flat ground but for the rows that each piece's trial samples (those
      // at the middle of each piece of 511 rows, and the last two rows),
      // which are noise: the samples speak for no other row.
      const int output = kSide - 1 - y;  // mode 7 turns the rows over
      const bool sampled = (output % 511 >= 252 && output % 511 < 259) || output >= 1022;
      if (name == "misleading") height = sampled ? static_cast<uint16_t>(noise[(y * kSide + x) * 2] << 8) : 9000;
      pixels[(y * kSide + x) * 2] = static_cast<uint8_t>(height >> 8);
      pixels[(y * kSide + x) * 2 + 1] = static_cast<uint8_t>(height);
    }
  }
  return pixels;
}

// Whatever the heights, the output is no larger than the input (zlib's own
// level 6 of the rows, unfiltered) but for a few percent: the compression
// of each piece is chosen from its own rows, and a piece whose sample
// misled its choice is made again. Every value is the reference turn's,
// also where a piece's filters differ from those of the piece before.
TEST(PngSizeTest, EveryKindOfHeightsComesOutNoLargerThanItWentIn) {
  for (const char* kind : {"noise", "ramp", "flat", "misleading", "halves"}) {
    const Bytes pixels = heightsOf(kind);
    const test::PngBytes input = test::simplePng(1024, 1024, 16, 0, pixels, 2);
    for (const int mode : {1, 2, 7}) {
      memory::reset();
      memory::putFile("in.png", input);
      const std::string what = std::string(kind) + ", mode " + std::to_string(mode);
      ASSERT_EQ(runDriver({"in.png", "out.png", std::to_string(mode)}), 0) << what;
      const Bytes& out = *memory::findFile("out.png");
      EXPECT_LE(static_cast<double>(out.size()), 1.05 * static_cast<double>(input.size()))
          << what << ": " << out.size() << " bytes from " << input.size();
      const test::ReadPng read = test::readPngWithSpng(out);
      ASSERT_TRUE(read.read) << what;
      const Bytes stored =
          test::referenceRun(mode, Geometry{1024, 1024, 2, 0, 0}, test::rowsInOtherOrder(pixels, 2048), false, false);
      EXPECT_TRUE(read.pixels == test::rowsInOtherOrder(stored, 2048)) << what;
    }
  }
}

}  // namespace
}  // namespace kestrix
