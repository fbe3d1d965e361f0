#pragma once
// `velmora check [DATA]`: loads a data folder's settings and content, every scene with its
// includes and templates, and every asset they name (pictures, clips, sounds, models,
// videos, target pictures with their ratings), without a window. Each problem is one line,
// "file: object path: field: what is wrong".
#include <ostream>

#include "app/App.h"

namespace velmora {

// Below this rating a target picture is a problem: the tracker would miss it in print.
inline constexpr int kLowestTargetScore = 60;

// 0 when the content has no problem, 1 when it has (each one written to `out`).
int checkContent(const AppOptions& options, std::ostream& out);

}  // namespace velmora
