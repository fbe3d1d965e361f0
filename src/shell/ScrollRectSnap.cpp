/*
 * Registers the strip's shared references and state, with no additions.
 */
#include "shell/ScrollRectSnap.h"

namespace velmora {

void ScrollRectSnap::describe(TypeBuilder<ScrollRectSnap>& t) {
    describeReferences(t);
    describeState(t);
}

}  // namespace velmora
