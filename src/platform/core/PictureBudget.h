#pragma once
// The memory that decoded pictures (the scenes' pictures and downloads) may hold together.
// A picture that would take it past its limit fails as a failed load; its share comes back
// when the last holder of the picture lets go. Decoding threads take shares too.
#include <atomic>
#include <cstddef>
#include <memory>

namespace velmora {

// Holds its bytes of the budget while it lives; null when they did not fit.
using PictureShare = std::shared_ptr<const void>;

class PictureBudget {
public:
    explicit PictureBudget(std::size_t limitBytes) : state_(std::make_shared<State>(limitBytes)) {}

    [[nodiscard]] PictureShare take(std::size_t bytes);
    [[nodiscard]] std::size_t inUse() const { return state_->used; }
    [[nodiscard]] std::size_t limit() const { return state_->limit; }

private:
    struct State {
        explicit State(std::size_t limitBytes) : limit(limitBytes) {}
        const std::size_t limit;
        std::atomic<std::size_t> used{0};
    };
    std::shared_ptr<State> state_;  // shared with every share, which may outlive the budget
};

}  // namespace velmora
