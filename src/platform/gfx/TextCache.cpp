/*
 * Texts become GL pictures in steps: a layout job makes the pixels, place() takes them over, and
 * the bands carry them to the GL. Each frame runs beginFrame, then the picture() and field()
 * calls, then endFrame, which drops what has gone unused. Rich texts go through the work queue
 * with fonts of their own, while field() does every step before it returns. The map entries are
 * shared with the sites, so a picture standing in for a newer one stays alive as long as its site
 * needs it.
 */
#include "platform/gfx/TextCache.h"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// The suffix keeps the uses apart: none for rich text, "p" for a field on one line, "pw" for a
// wrapped one. The same string can be drawn both ways, and only rich text has its tags parsed.
std::string styleKey(int fontSize, bool bold, Color color, HAlign align, int width, std::optional<bool> plainWrapped) {
    return std::to_string(fontSize) + (bold ? "b" : "r") + std::to_string(static_cast<int>(align)) + ":" +
           std::to_string(width) + ":" + std::to_string(color.r) + "," + std::to_string(color.g) + "," +
           std::to_string(color.b) + "," + std::to_string(color.a) + (plainWrapped ? (*plainWrapped ? "pw" : "p") : "");
}

// Takes the made picture's size and places; its pixels go to the GL band by band.
void place(TextImage& image, TextPicture picture) {
    image.width = picture.pixels.width;
    image.height = picture.pixels.height;
    image.lineHeight = picture.lineHeight;
    image.boxLeft = picture.boxLeft;
    image.stops = std::move(picture.stops);
    // Moved last, since the lines above still read from it. While made is set, ready() is false.
    image.made = std::move(picture);
}

}  // namespace

// work_ is declared after workerFonts_ and so is destroyed before it, which matters because the
// jobs use those fonts. An upload limit of 0 means no limit.
TextCache::TextCache(const std::string& fontDir, int largestSide, bool backgroundWork, std::size_t uploadBytesPerFrame)
    : fonts_(fontDir, TextLimits{largestSide, TextLimits{}.maxBytes}),
      workerFonts_(fontDir, TextLimits{largestSide, TextLimits{}.maxBytes}),
      work_(backgroundWork ? WorkQueue::Mode::Thread : WorkQueue::Mode::Inline),
      uploadBytesPerFrame_(uploadBytesPerFrame) {}

void TextCache::beginFrame(std::uint64_t frame, std::chrono::steady_clock::time_point waitUntil) {
    frame_ = frame;
    // One point in time for the whole frame, not a wait per text: ten slow texts together hold the
    // frame up no longer than one.
    waitUntil_ = waitUntil;
    bandGone_ = false;
    waiting_ = false;
}

void TextCache::endFrame() {
    // A text last drawn in frame 100 survives frame 220 and goes at the end of 221. Adding to
    // used, rather than subtracting from the unsigned frame_, avoids a wrap in the first 120
    // frames.
    std::erase_if(texts_, [this](const auto& entry) { return entry.second->used + 120 < frame_; });
    std::erase_if(sites_, [this](const auto& site) { return site.second.asked->used + 120 < frame_; });
}

const TextCache::TextImagePtr& TextCache::entry(const std::string& text, const std::string& style) {
    // This key only views the caller's string, so it serves for the lookup alone.
    const Key key{text, style};
    if (auto it = texts_.find(key); it != texts_.end()) return it->second;
    auto image = std::make_shared<TextImage>();
    image->text = std::make_shared<const std::string>(text);
    // The stored key views the copy the image owns, which lives as long as the entry; the hash is
    // passed on to save a second pass over the text.
    return texts_.emplace(Key{*image->text, style, key.hash}, std::move(image)).first->second;
}

// Puts the made picture in the GL: at once, or, with an upload limit, a long text in bands
// of a megabyte, one a frame.
void TextCache::uploadMade(TextImage& image) {
    constexpr std::size_t kTextBandBytes = std::size_t{1} << 20;
    const Pixels& p = image.made->pixels;
    const bool whole = uploadBytesPerFrame_ == 0 || p.rgba.size() <= kTextBandBytes;
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 4;
    // A picture 1024 pixels wide has rows of 4096 bytes, so a band is 256 rows. At least one row
    // goes, however wide the picture.
    const int rows =
        whole ? p.height : static_cast<int>(std::clamp<std::size_t>(kTextBandBytes / rowBytes, 1, p.height));
    // The exchange lets the first band of the frame through and refuses later ones, across all
    // long texts together. Whole pictures neither ask for that turn nor use it up.
    if (image.bands.continueWith(p, rows, [&](std::size_t) { return whole || !std::exchange(bandGone_, true); }))
        image.made.reset();
}

const TextImage* TextCache::picture(const std::string& text, int fontSize, bool bold, Color color, HAlign align,
                                    int width, const void* site) {
    std::string style = styleKey(fontSize, bold, color, align, width, std::nullopt);
    Site* at = site ? &sites_[site] : nullptr;
    const bool same = at && at->asked && at->style == style && *at->asked->text == text;
    const TextImagePtr image = same ? at->asked : entry(text, style);
    if (at) {
        at->style = std::move(style);
        at->asked = image;
    }
    // Marked even while the picture is still being made, or endFrame could drop a slow text that
    // is asked for every frame.
    image->used = frame_;
    if (!image->ready()) {
        if (!image->made) {
            if (!image->making.valid()) {
                // The job holds the string by shared pointer, so it stays readable even if the
                // entry is dropped meanwhile.
                image->making = work_.run([this, text = image->text, fontSize, bold, color, align, width] {
                    return workerFonts_.render(parseRichText(*text, color), fontSize, bold, align, width);
                });
            }
            if (image->making.wait_until(waitUntil_) == std::future_status::ready) place(*image, image->making.get());
        }
        if (image->made) uploadMade(*image);
        if (image->bands.bands.empty()) {
            waiting_ = true;
            if (!at || !at->shown) return nullptr;
            at->shown->used = frame_;
            return at->shown.get();
        }
        if (image->made) waiting_ = true;  // the rest of a long text comes in later frames
    }
    if (at) at->shown = image;
    return image.get();
}

const TextImage& TextCache::field(const std::string& text, int fontSize, bool bold, Color color, HAlign align,
                                  int width, bool wrapped) {
    const TextImagePtr& image = entry(text, styleKey(fontSize, bold, color, align, width, wrapped));
    if (!image->ready()) {
        // The text goes in as a single run without parseRichText, so typed tags stay visible as
        // characters.
        place(*image, fonts_.render({{text, color}}, fontSize, bold, align, width, {wrapped, true}));
        // Uploaded whole whatever the limit, so the entry is ready before this returns.
        image->bands.put(image->made->pixels);
        image->made.reset();
    }
    image->used = frame_;
    return *image;
}

}  // namespace velmora
