/*
 * Stores a target's latest status and pose and tells listeners about status changes. Listeners are
 * held as plain pointers and not owned, so each must unregister before it is destroyed.
 */
#include "platform/tracking/ImageTarget.h"

#include <algorithm>

namespace velmora {

void ImageTarget::registerListener(TrackingListener& listener) {
    listeners_.push_back(&listener);
    listener.OnTargetStatusChanged(TrackingStatus::NoPose, status_);
}

// Removes every entry for the listener, even if it registered twice.
void ImageTarget::unregisterListener(TrackingListener& listener) { std::erase(listeners_, &listener); }

void ImageTarget::report(TrackingStatus status, const TargetPose& pose) {
    // Stored before the status check, so the pose stays current without a status change and
    // listeners already see the new one.
    pose_ = pose;
    if (status == status_) return;
    const TrackingStatus previous = status_;
    status_ = status;
    // A listener may unregister while it hears the change.
    const auto listeners = listeners_;
    for (TrackingListener* l : listeners) {
        // The copy keeps the loop valid; this check skips a listener removed earlier in the same
        // round.
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) {
            l->OnTargetStatusChanged(previous, status);
        }
    }
}

void ImageTarget::describe(TypeBuilder<ImageTarget>& t) {
    t.field("targetName", &ImageTarget::targetName)
        .field("image", &ImageTarget::image)
        .field("width", &ImageTarget::width);
}

}  // namespace velmora
