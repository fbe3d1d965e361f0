#pragma once
// A snapping, wrapping strip of buttons without a selection display.
#include "shell/SnappingStrip.h"

namespace velmora {

class ScrollRectSnap : public SnappingStrip {
public:
    static void describe(TypeBuilder<ScrollRectSnap>& t);

protected:
    void afterGlideStep() override {}
    void released() override { log("ended"); }
};

}  // namespace velmora
