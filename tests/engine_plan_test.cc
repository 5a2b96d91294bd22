// The engine's plan: what each number of processors, a cold input, a round
// worth workers and an output that keeps holes give a mode of each service.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"

namespace kestrix {
namespace {

struct PlanCase {
  EngineUse use;
  int processors;
  bool coldInput;
  bool worthWorkers;
  bool keepsHoles;
  // What the plan must hold.
  int workers;
  bool readAhead;
  bool readsForward;
};

std::string describe(const PlanCase& item) {
  return std::string(item.use == EngineUse::kSteps ? "steps" : "parts") + ", " + std::to_string(item.processors) +
         " processors" + (item.coldInput ? ", cold" : "") + (item.worthWorkers ? ", worth workers" : "") +
         (item.keepsHoles ? ", holes" : "");
}

TEST(EnginePlanTest, EachSituationGivesItsPlan) {
  constexpr EngineUse kSteps = EngineUse::kSteps;
  constexpr EngineUse kParts = EngineUse::kParts;
  const PlanCase kCases[] = {
      // Steps: a reader from two processors on; reading forward where the
      // output keeps holes (written back to front); never workers.
      {kSteps, 1, false, false, true, 0, false, true},
      {kSteps, 1, true, false, false, 0, false, false},
      {kSteps, 2, false, false, true, 0, true, true},
      {kSteps, 2, false, true, false, 0, true, false},
      {kSteps, 8, true, true, true, 0, true, true},
      // Parts: one worker from two processors on, and none where the
      // rounds are not worth it; never a reader, and the order of steps is
      // no matter.
      {kParts, 1, false, true, true, 0, false, false},
      {kParts, 2, false, true, true, 1, false, false},
      {kParts, 3, true, true, false, 1, false, false},
      {kParts, 15, false, true, true, 1, false, false},
      {kParts, 15, false, false, true, 0, false, false},
  };
  for (const PlanCase& item : kCases) {
    const EnginePlan plan = planEngine(item.use, item.processors, item.coldInput, item.worthWorkers, item.keepsHoles);
    EXPECT_EQ(plan.use, item.use) << describe(item);
    EXPECT_EQ(plan.workers, item.workers) << describe(item);
    EXPECT_EQ(plan.readAhead, item.readAhead) << describe(item);
    EXPECT_EQ(plan.readsForward, item.readsForward) << describe(item);
    EXPECT_EQ(plan.coldInput, item.coldInput) << describe(item);
  }
}

}  // namespace
}  // namespace kestrix
