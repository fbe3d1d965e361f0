/*
 * Claims bytes from a shared atomic counter with a compare-and-swap loop; the deleter of the
 * returned share gives them back.
 */
#include "platform/core/PictureBudget.h"

namespace velmora {

PictureShare PictureBudget::take(std::size_t bytes) {
    std::size_t used = state_->used.load();
    do {
        if (bytes > state_->limit - used) return nullptr;
    } while (!state_->used.compare_exchange_weak(used, used + bytes));
    return PictureShare(state_.get(), [state = state_, bytes](const void*) { state->used -= bytes; });
}

}  // namespace velmora
