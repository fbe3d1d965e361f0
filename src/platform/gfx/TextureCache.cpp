#include "platform/gfx/TextureCache.h"

#include <algorithm>
#include <exception>

#include "platform/core/Error.h"
#include "platform/core/Log.h"
#include "platform/image/ImageCodec.h"

namespace velmora {

TextureCache::TextureCache(std::size_t uploadBytesPerFrame, int largestSide)
    : uploadBytesPerFrame_(uploadBytesPerFrame), largestSide_(largestSide) {}

void TextureCache::beginFrame(const Log& log, std::chrono::steady_clock::time_point waitUntil) {
    log_ = &log;
    waitUntil_ = waitUntil;
    uploadedThisFrame_ = 0;
    waiting_ = false;
}

void TextureCache::endFrame() {
    std::erase_if(textures_, [](const auto& entry) { return entry.second.source.expired(); });
}

// Whether `bytes` more of new pictures may go to the GL in this draw: within what is left
// of the frame's upload limit, or as the frame's first.
bool TextureCache::mayUpload(std::size_t bytes) {
    if (uploadBytesPerFrame_ == 0) return true;
    if (uploadedThisFrame_ > 0 && uploadedThisFrame_ + bytes > uploadBytesPerFrame_) return false;
    uploadedThisFrame_ += bytes;
    return true;
}

// The rows of one band of `p`: all of them, unless the picture is larger than the upload
// limit (and than a megabyte).
int TextureCache::bandRows(const Pixels& p, bool banded) const {
    if (!banded || uploadBytesPerFrame_ == 0) return p.height;
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 4;
    const std::size_t bandBytes = std::max<std::size_t>(uploadBytesPerFrame_, std::size_t{1} << 20);
    return static_cast<int>(std::clamp<std::size_t>(bandBytes / rowBytes, 1, static_cast<std::size_t>(p.height)));
}

bool TextureCache::continueUpload(PictureBands& bands, const Pixels& p, bool banded) {
    return bands.continueWith(p, bandRows(p, banded), [this](std::size_t bytes) { return mayUpload(bytes); });
}

const PictureBands* TextureCache::bandsOf(const TexturePtr& t, bool banded) {
    if (!t->ready()) {
        waiting_ = true;
        return nullptr;
    }
    auto& slot = textures_[t.get()];
    if (slot.source.lock() != t) slot = Uploaded{};  // a new texture at a reused address
    if (slot.arriving) {
        continueUpload(slot.coming, t->pixels(), banded);
    } else if (slot.shown.bands.empty() || slot.version != t->version()) {
        if (slot.shown.bands.empty() && t->stillDecodingAt(waitUntil_)) {
            waiting_ = true;
            return nullptr;
        }
        replace(slot, t, banded);
    }
    if (slot.arriving) {
        if (!slot.coming.done(t->pixels())) {
            waiting_ = true;
            return slot.shown.bands.empty() ? nullptr : &slot.shown;
        }
        slot.shown = std::move(slot.coming);
        slot.coming = {};
        slot.arriving = false;
    }
    return &slot.shown;
}

GLuint TextureCache::textureOf(const TexturePtr& t, GLuint white) {
    if (!t) return white;
    const PictureBands* b = bandsOf(t, false);
    if (b != nullptr && b->single() == 0) {
        textures_.erase(t.get());  // put in as bands for a plain rectangle before
        b = bandsOf(t, false);
    }
    return b ? b->single() : 0;
}

bool TextureCache::opaque(const Texture& t) const {
    const auto it = textures_.find(&t);
    return it != textures_.end() && it->second.opaque;
}

// Takes up a new picture, or a texture's new version.
void TextureCache::replace(Uploaded& slot, const TexturePtr& t, bool banded) {
    try {
        // Wider than the GL takes (a video frame, a picture made in code): averaged down,
        // and put in at once.
        Pixels shrunk;
        const Pixels* source = &t->pixels();
        if (source->width > largestSide_ || source->height > largestSide_) {
            shrunk = shrinkToFit(*source, largestSide_);
            source = &shrunk;
            banded = false;
        }
        const Pixels& pixels = *source;
        if (pixels.width <= 0 || pixels.height <= 0) throw Error("it is empty");
        if (slot.shown.single() != 0 && slot.width == pixels.width && slot.height == pixels.height) {
            // A new video frame: same size, new pixels into the same texture.
            glBindTexture(GL_TEXTURE_2D, slot.shown.single());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            pixels.rgba.data());
        } else {
            slot.coming = {};
            slot.arriving = true;
            continueUpload(slot.coming, pixels, banded);
            slot.width = pixels.width;
            slot.height = pixels.height;
        }
        slot.opaque = true;
        for (std::size_t i = 3; i < pixels.rgba.size() && slot.opaque; i += 4) slot.opaque = pixels.rgba[i] == 255;
    } catch (const std::exception& e) {
        if (failed_.insert(t->name()).second) log_->write("cannot show the picture " + t->name() + ": " + e.what());
        slot.shown = {};
        slot.coming = {};
        slot.arriving = false;
        slot.shown.put(Texture::failedLoad()->pixels());
        slot.width = slot.height = 0;
        slot.opaque = true;
    }
    slot.source = t;
    slot.version = t->version();
}

}  // namespace velmora
