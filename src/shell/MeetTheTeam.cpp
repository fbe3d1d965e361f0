/*
 * Puts the staff list at horizontal position 0, its left end, through a scroll view reference the
 * scene has to supply.
 */
#include "shell/MeetTheTeam.h"

#include "platform/core/Error.h"
#include "platform/ui/ScrollRect.h"

namespace velmora {

void MeetTheTeam::ScrollToLeftEdge() { need(myScrollRect, "myScrollRect").setHorizontalNormalizedPosition(0); }

void MeetTheTeam::describe(TypeBuilder<MeetTheTeam>& t) {
    t.field("myScrollRect", &MeetTheTeam::myScrollRect).action("ScrollToLeftEdge", &MeetTheTeam::ScrollToLeftEdge);
}

}  // namespace velmora
