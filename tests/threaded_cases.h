// The threaded cases of the engine, written once and run against both
// platform stand-ins: the POSIX twin with its thread faults on demand, over
// files on disk and the processors this process may run on; and the
// in-memory twin, whose processor counts a test sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/platform-hooks.h"
#include "reference.h"

namespace kestrix::test {

// Large enough for the quarter turn to take several bands and for the other
// modes to read many steps ahead.
constexpr Geometry kThreadedGeometry{2100, 300, 2, 18, 26};

struct ThreadedRun {
  int status = 0;
  std::vector<std::string> lines;
};

// What a stand-in gives the cases.
struct StandIn {
  // The processor counts to run on: those the stand-in can give.
  std::vector<int> (*processorCounts)();
  // A fresh start with `input` as the input, on `processors`.
  void (*prepare)(const Bytes& input, int processors);
  // The run of `mode` on the input with `geometry`, into the output, or
  // into a file that takes no byte (a full disk).
  ThreadedRun (*run)(int mode, const Geometry& geometry, bool fullDisk);
  Bytes (*output)();
  // Makes the input cold where the stand-in has a page cache.
  void (*coldInput)();
  // Descriptors left open after a run, or -1 where the stand-in cannot tell.
  int (*openDescriptors)();
};

inline Bytes threadedInput(const Geometry& g, uint32_t seed = 29) {
  const auto pixels =
      static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * static_cast<size_t>(g.bytesPerPixel);
  return seededBytes(static_cast<size_t>(g.header) + pixels + static_cast<size_t>(g.trailer), seed);
}

// The threads of the engine's plan on `processors`, whose thresholds
// EnginePlanTest holds: a reader for a steps mode, none for mode 2.
inline int threadsPlanned(int mode, int processors) {
  const EngineUse use = mode == 2 ? EngineUse::kHeldInput : EngineUse::kSteps;
  const EnginePlan plan = planEngine(use, processors, false, true);
  return plan.readAhead ? 1 : 0;
}

// Every thread of the plan runs, and any the system refuses is done
// without: the output is the same byte for byte.
inline void threadsOfThePlanRunAndRefusedOnesChangeNoByte(const StandIn& standIn) {
  const Bytes input = threadedInput(kThreadedGeometry);
  for (const int processors : standIn.processorCounts()) {
    for (int mode = 1; mode <= 7; ++mode) {
      for (const int refuseFrom : {0, 1, 2, 4, 5}) {
        standIn.prepare(input, processors);
        hooks::setThreadFaults({refuseFrom, 0});
        const ThreadedRun run = standIn.run(mode, kThreadedGeometry, false);
        const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(processors) +
                                 " processors, refused from thread " + std::to_string(refuseFrom);
        ASSERT_EQ(run.status, 0) << what;
        EXPECT_TRUE(standIn.output() == referenceRun(mode, kThreadedGeometry, input, false, false)) << what;
        const int planned = threadsPlanned(mode, processors);
        EXPECT_EQ(hooks::threadsStarted(), refuseFrom == 0 ? planned : std::min(refuseFrom - 1, planned)) << what;
      }
    }
  }
  hooks::setThreadFaults({});
}

// A read that fails on a thread other than the run's is reported once, in
// its place, and the run ends.
inline void readThatFailsOnAnotherThreadIsReportedOnce(const StandIn& standIn) {
  const Bytes input = threadedInput(kThreadedGeometry);
  for (const int processors : standIn.processorCounts()) {
    for (int mode = 1; mode <= 7; ++mode) {
      if (threadsPlanned(mode, processors) == 0) continue;
      standIn.prepare(input, processors);
      hooks::setThreadFaults({0, EIO});
      const ThreadedRun run = standIn.run(mode, kThreadedGeometry, false);
      const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(processors) + " processors";
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_GT(hooks::threadsStarted(), 0) << what;
      ASSERT_GE(run.lines.size(), 2u) << what;
      const std::vector<std::string> tail(run.lines.end() - 2, run.lines.end());
      EXPECT_EQ(tail, (std::vector<std::string>{"Error reading input file.", std::strerror(EIO)})) << what;
      EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "Error reading input file."), 1) << what;
      EXPECT_TRUE(standIn.openDescriptors() <= 0) << what;
    }
  }
  hooks::setThreadFaults({});
}

// After the first write fails (a full disk), the reader stops within a
// step, also with a cold input: the run reads no more than the ring that
// the reader reads into holds, far less than the input.
inline void failedRunStopsReadingAhead(const StandIn& standIn) {
  const Geometry big{8192, 1024, 4, 0, 0};  // 32 MiB: 64 steps of half a megabyte
  const Bytes input = threadedInput(big, 5);
  const int64_t length = static_cast<int64_t>(input.size());
  for (const int processors : standIn.processorCounts()) {
    if (processors < 2) continue;
    for (const int mode : {1, 3, 5, 7}) {
      standIn.prepare(input, processors);
      standIn.coldInput();
      hooks::setThreadFaults({});
      const ThreadedRun run = standIn.run(mode, big, true);
      const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(processors) + " processors";
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_GT(hooks::threadsStarted(), 0) << what;
      // Modes 5 and 6 copy their kept rows first, a band at a time through
      // the engine where the kernel cannot copy.
      EXPECT_LT(hooks::bytesRead(), length / 4) << what;
    }
  }
}

}  // namespace kestrix::test
