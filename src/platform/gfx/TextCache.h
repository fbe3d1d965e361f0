#pragma once
// The pictures of the scene's texts, one per text and look (size, weight, colour,
// alignment, width), laid out by Fonts and kept while drawn within the last 120 frames.
// Texts are made on the text work, a thread of its own with background work: a picture
// not ready within the frame's wait leaves the last picture its widget showed in its place
// (none for a new widget) until a later frame takes it up; with an upload limit a long text
// goes to the GL in bands of a megabyte, one a frame from the top, where the page begins.
// An input field's text is laid out at once, on the main thread, with its caret places.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/WorkQueue.h"
#include "platform/gfx/PictureBands.h"
#include "platform/gfx/TextLayout.h"

namespace velmora {

// A text's picture as the GL has it, with where its lines and caret places lie.
struct TextImage {
    std::shared_ptr<const std::string> text;  // what its key looks at
    std::future<TextPicture> making;          // on the text work
    std::optional<TextPicture> made;          // on its way to the GL
    PictureBands bands;
    int width = 0, height = 0, lineHeight = 0, boxLeft = 0;
    std::vector<TextStop> stops;
    std::uint64_t used = 0;  // the frame that last drew it
    [[nodiscard]] bool ready() const { return !made && !bands.bands.empty(); }
};

class TextCache {
public:
    TextCache(const std::string& fontDir, int largestSide, bool backgroundWork, std::size_t uploadBytesPerFrame);

    void beginFrame(std::uint64_t frame, std::chrono::steady_clock::time_point waitUntil);
    // Forgets the texts not drawn for a while.
    void endFrame();

    // The picture of rich `text`, or what stands in for it at `site` (the widget it belongs
    // to) while it is being made; null: nothing to show yet.
    const TextImage* picture(const std::string& text, int fontSize, bool bold, Color color, HAlign align, int width,
                             const void* site = nullptr);
    // An input field's text, whose tags are what the visitor typed, laid out at once with
    // its caret places; wrapped only when the field has several lines.
    const TextImage& field(const std::string& text, int fontSize, bool bold, Color color, HAlign align, int width,
                           bool wrapped);
    // This frame left a text out, or part of a long one, for now.
    [[nodiscard]] bool waiting() const { return waiting_; }

private:
    using TextImagePtr = std::shared_ptr<TextImage>;
    // A text and how it is drawn, hashed once.
    struct Key {
        std::string_view text;
        std::string style;
        std::size_t hash = 31 * std::hash<std::string_view>{}(text) + std::hash<std::string>{}(style);
        friend bool operator==(const Key& a, const Key& b) { return a.text == b.text && a.style == b.style; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept { return k.hash; }
    };
    // Per text widget: the picture it asked for last (found again without hashing a long
    // text), and the last one shown, which stands in while a new one is made.
    struct Site {
        std::string style;
        TextImagePtr asked, shown;
    };

    const TextImagePtr& entry(const std::string& text, const std::string& style);
    void uploadMade(TextImage& image);

    Fonts fonts_;        // the main thread's: what a visitor types shows at once
    Fonts workerFonts_;  // the text work's alone
    WorkQueue work_;
    std::size_t uploadBytesPerFrame_;
    std::unordered_map<Key, TextImagePtr, KeyHash> texts_;
    std::unordered_map<const void*, Site> sites_;
    std::uint64_t frame_ = 0;
    std::chrono::steady_clock::time_point waitUntil_;
    bool bandGone_ = false;  // a band of a long text went in this frame
    bool waiting_ = false;
};

}  // namespace velmora
