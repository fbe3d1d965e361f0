#pragma once
// The staff page: opens on its leftmost part the first time it is shown; later openings
// keep wherever the visitor left it.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class ScrollRect;

class MeetTheTeam : public Component {
public:
    ScrollRect* myScrollRect = nullptr;

    // The start-up step, also open to a button.
    void ScrollToLeftEdge();

    static void describe(TypeBuilder<MeetTheTeam>& t);

protected:
    void onStart() override { ScrollToLeftEdge(); }
};

}  // namespace velmora
