#pragma once
// The core the two carousels share: a strip of buttons under a horizontal scroll view that,
// whenever no drag is going on, glides until the button nearest the centre marker sits on
// it, and that moves a button one lap round when it drifts more than 1200 world units to
// either side of the marker, so the strip can be dragged on without end.
//
// Two spaces are used: world x (RectTransform::worldPosition) for measuring against the
// marker, anchored x for moving the strip and the buttons.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

class SnappingStrip : public Component {
public:
    RectTransform* panel = nullptr;     // the strip; the carousel moves its anchored x
    std::vector<Button*> bttn;          // in menu-category order
    RectTransform* center = nullptr;    // its world x is the snap point
    std::vector<float> distance;        // |distReposition|, per button
    std::vector<float> distReposition;  // marker's world x minus the button's
    bool dragging = false;
    int bttnDistance = 0;  // spacing of buttons 0 and 1, whole units
    int bttnLength = 0;
    int minButtonNum = 0;  // the button nearest the marker

    // Bound to the scroll view's drag start and end.
    void StartDrag() { dragging = true; }
    void EndDrag();

protected:
    void onStart() override;
    void onFrame() override;

    // After each glide step, and at release.
    virtual void afterGlideStep() = 0;
    virtual void released() = 0;

    // The fields and actions both carousels have, for their describe(): the scene's
    // references first, then the state the strip keeps.
    template <class Strip>
    static void describeReferences(TypeBuilder<Strip>& t) {
        t.field("panel", &SnappingStrip::panel)
            .field("bttn", &SnappingStrip::bttn)
            .field("center", &SnappingStrip::center);
    }
    template <class Strip>
    static void describeState(TypeBuilder<Strip>& t) {
        t.shows("distance", &SnappingStrip::distance)
            .shows("distReposition", &SnappingStrip::distReposition)
            .shows("dragging", &SnappingStrip::dragging)
            .shows("bttnDistance", &SnappingStrip::bttnDistance)
            .shows("bttnLength", &SnappingStrip::bttnLength)
            .shows("minButtonNum", &SnappingStrip::minButtonNum)
            .action("StartDrag", &Strip::StartDrag)
            .action("EndDrag", &Strip::EndDrag);
    }

private:
    void LerpToBttn(float position);
};

}  // namespace velmora
