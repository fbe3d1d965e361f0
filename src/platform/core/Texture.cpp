/*
 * Supplies a picture's pixels, decoding on first request or ahead on a work queue. A queued decode
 * may be run by the worker or by the thread asking for the pixels; an atomic flag picks one, and
 * the result comes back through a future. New pixels from outside replace the old ones and drop
 * any pending decode.
 */
#include "platform/core/Texture.h"

#include <atomic>
#include <exception>
#include <utility>

namespace velmora {

// A decode handed to a work queue: whoever takes it first runs it.
struct Texture::AheadDecode {
    std::atomic<bool> taken = false;
    Decoder decoder;
    std::promise<Pixels> result;
    void runUnlessTaken() {
        // exchange returns the previous value, so exactly one caller sees false and runs the
        // decoder.
        if (taken.exchange(true)) return;
        try {
            result.set_value(decoder());
        } catch (...) {
            // Carried by the future, the exception surfaces in pixels() on the asking thread
            // instead of escaping from the worker.
            result.set_exception(std::current_exception());
        }
    }
};

const Pixels& Texture::pixels() const {
    if (!decoded_) {
        if (ahead_) ahead_->runUnlessTaken();
        decoded_ = true;
        pixels_ = decoding_.valid() ? decoding_.get() : decoder_();
        decoder_ = nullptr;
        ahead_ = nullptr;
        // The budget is asked for the decoded size in bytes: a 1024 x 1024 picture counts 4194304.
        if (budget_ != nullptr && !(share_ = budget_->take(pixels_.rgba.size()))) pixels_ = failedLoadPixels();
    }
    return pixels_;
}

void Texture::decodeAhead(WorkQueue& work) {
    if (decoded_ || ahead_) return;
    ahead_ = std::make_shared<AheadDecode>();
    ahead_->decoder = std::exchange(decoder_, nullptr);
    decoding_ = ahead_->result.get_future();
    // The job shares ownership of the decode and does not touch the texture, which may be gone by
    // the time the queue gets there.
    work.run([job = ahead_] { job->runUnlessTaken(); });
}

bool Texture::stillDecodingAt(std::chrono::steady_clock::time_point until) const {
    return !decoded_ && decoding_.valid() && decoding_.wait_until(until) != std::future_status::ready;
}

// taken stays true after the decode ends, so the future is checked as well.
bool Texture::decodingOnQueue() const { return !decoded_ && ahead_ && ahead_->taken && !isReady(decoding_); }

void Texture::update(Pixels pixels) {
    pixels_ = std::move(pixels);
    decoded_ = true;
    decoder_ = nullptr;
    // Dropping this future does not block, since it comes from a promise and not from std::async.
    decoding_ = {};
    ahead_ = nullptr;
    share_ = nullptr;  // streamed frames are not counted as decoded pictures
    ++version_;
}

void Texture::deliver(Pixels pixels, PictureShare share) {
    update(std::move(pixels));
    share_ = std::move(share);
    ready_ = true;
}

void Texture::failToLoad() {
    name_ = "failed-load";
    update(failedLoadPixels());
    ready_ = true;
}

std::shared_ptr<Texture> Texture::awaitingPixels(std::string name) {
    auto texture = std::make_shared<Texture>(std::move(name), Pixels{});
    texture->ready_ = false;
    return texture;
}

std::shared_ptr<Texture> Texture::failedLoad() { return std::make_shared<Texture>("failed-load", failedLoadPixels()); }

Pixels Texture::failedLoadPixels() {
    constexpr int size = 8;
    Pixels check{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Halving the coordinates gives squares of 2 x 2 pixels: (0,0) sums to 0 and is
            // magenta, (2,0) sums to 1 and is grey.
            const bool magenta = ((x / 2) + (y / 2)) % 2 == 0;
            std::uint8_t* p = &check.rgba[(static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)) * 4];
            p[0] = magenta ? 255 : 128;
            p[1] = magenta ? 0 : 128;
            p[2] = magenta ? 255 : 128;
            p[3] = 255;
        }
    }
    return check;
}

}  // namespace velmora
