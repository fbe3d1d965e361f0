#pragma once
// A picture held on the CPU as 8-bit RGBA rows, top row first. Scene assets decode on
// first use, or ahead on a work queue; video frames arrive decoded; a download is handed
// over as soon as its bytes are in and gets its pixels once a decoding thread has them. The
// window uploads a texture again whenever its version changes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/PictureBudget.h"
#include "platform/core/WorkQueue.h"

namespace velmora {

// The size in pixels a picture is drawn at; 0 x 0 when it is not known.
struct PictureSize {
    int width = 0;
    int height = 0;
    [[nodiscard]] bool known() const { return width > 0 && height > 0; }
};

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4
};

class Texture {
public:
    using Decoder = std::function<Pixels()>;

    // A picture that is already decoded; `share` holds its memory against a budget.
    Texture(std::string name, Pixels pixels, PictureShare share = {})
        : name_(std::move(name)), pixels_(std::move(pixels)), decoded_(true), share_(std::move(share)) {}
    // A picture decoded on first use; with a budget, one that does not fit in it shows the
    // failed-load picture instead.
    Texture(std::string name, Decoder decoder, PictureBudget* budget = nullptr)
        : name_(std::move(name)), decoder_(std::move(decoder)), budget_(budget) {}

    // A picture whose pixels are still being decoded: nothing is drawn of it until
    // deliver() or failToLoad().
    static std::shared_ptr<Texture> awaitingPixels(std::string name);

    // The platform's picture for a download that failed: a small magenta-and-grey check.
    static std::shared_ptr<Texture> failedLoad();
    static Pixels failedLoadPixels();

    [[nodiscard]] const std::string& name() const { return name_; }
    // Waits for a decode under way on a work queue.
    [[nodiscard]] const Pixels& pixels() const;
    // Starts the decode on `work`, whose thread then runs the decoder: for decoders that
    // touch nothing else (a file's bytes to pixels). Pixels asked for before the queue
    // reaches it are decoded by the asker, who never waits behind the rest of the queue.
    void decodeAhead(WorkQueue& work);
    // Whether a decode begun by decodeAhead is still under way at `until`.
    [[nodiscard]] bool stillDecodingAt(std::chrono::steady_clock::time_point until) const;
    // Whether the work queue's thread is decoding it now, so that pixels() would wait for
    // that thread: a caller on the frame loop shows it later instead.
    [[nodiscard]] bool decodingOnQueue() const;
    [[nodiscard]] int width() const { return pixels().width; }
    [[nodiscard]] int height() const { return pixels().height; }
    [[nodiscard]] std::uint64_t version() const { return version_; }
    // False while the pixels are still being decoded.
    [[nodiscard]] bool ready() const { return ready_; }

    // Replaces the pixels (video frames); bumps the version so the window re-uploads.
    void update(Pixels pixels);
    // The decoded pixels of a picture awaiting them; `share` holds their memory against a
    // budget.
    void deliver(Pixels pixels, PictureShare share);
    // A picture awaiting pixels whose decoding failed becomes the failed-load picture.
    void failToLoad();

private:
    std::string name_;
    mutable Pixels pixels_;
    mutable Decoder decoder_;
    struct AheadDecode;
    mutable std::shared_ptr<AheadDecode> ahead_;
    mutable std::future<Pixels> decoding_;
    mutable bool decoded_ = false;
    mutable PictureShare share_;
    PictureBudget* budget_ = nullptr;
    std::uint64_t version_ = 1;
    bool ready_ = true;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace velmora
