// The engine's plan: what each number of processors, a cold input and an
// output that keeps holes give a mode of each service.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"

namespace kestrix {
namespace {

struct PlanCase {
  EngineUse use;
  int processors;
  bool coldInput;
  bool keepsHoles;
  // What the plan must hold.
  bool readAhead;
  bool readsForward;
};

std::string describe(const PlanCase& item) {
  return std::string(item.use == EngineUse::kSteps ? "steps" : "parts") + ", " + std::to_string(item.processors) +
         " processors" + (item.coldInput ? ", cold" : "") + (item.keepsHoles ? ", holes" : "");
}

TEST(EnginePlanTest, EachSituationGivesItsPlan) {
  constexpr EngineUse kSteps = EngineUse::kSteps;
  constexpr EngineUse kHeld = EngineUse::kHeldInput;
  const PlanCase kCases[] = {
      // Steps: a reader from two processors on; reading forward where the
      // output keeps holes (written back to front).
      {kSteps, 1, false, true, false, true},
      {kSteps, 1, true, false, false, false},
      {kSteps, 2, false, true, true, true},
      {kSteps, 2, false, false, true, false},
      {kSteps, 8, true, true, true, true},
      // A held input: never a reader, on any number of processors, and the
      // order of steps is no matter.
      {kHeld, 1, false, true, false, false},
      {kHeld, 2, false, true, false, false},
      {kHeld, 15, true, false, false, false},
  };
  for (const PlanCase& item : kCases) {
    const EnginePlan plan = planEngine(item.use, item.processors, item.coldInput, item.keepsHoles);
    EXPECT_EQ(plan.use, item.use) << describe(item);
    EXPECT_EQ(plan.readAhead, item.readAhead) << describe(item);
    EXPECT_EQ(plan.readsForward, item.readsForward) << describe(item);
    EXPECT_EQ(plan.coldInput, item.coldInput) << describe(item);
  }
}

}  // namespace
}  // namespace kestrix
