// The modes in mode order, each with the line a run prints before its
// transform.
#pragma once

#include <cstdint>
#include <iterator>

#include "driver/texts.h"
#include "transforms/transforms.h"

namespace kestrix {

struct ModeRow {
  const char* progress;
  const ModeDescription* mode;
};

inline constexpr ModeRow kModes[] = {
    {texts::kProgressHalfTurn, &kHalfTurn},
    {texts::kProgressQuarterTurn, &kQuarterTurn},
    {texts::kProgressDiagonalTopLeft, &kDiagonalTopLeft},
    {texts::kProgressDiagonalTopRight, &kDiagonalTopRight},
    {texts::kProgressRotateAcrossCenter, &kRotateAcrossCenter},
    {texts::kProgressMirrorAcrossCenter, &kMirrorAcrossCenter},
    {texts::kProgressMirrorEntire, &kMirrorEntire},
};
inline constexpr auto kModeCount = static_cast<int32_t>(std::size(kModes));

// Mode `mode`, 1 to kModeCount.
inline const ModeRow& modeRow(int32_t mode) { return kModes[mode - 1]; }

}  // namespace kestrix
