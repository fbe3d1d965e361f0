#pragma once
// The GL's copies of the scene's pictures, one per Texture while it lives, kept in bands
// (PictureBands). New pictures go in within a frame's upload limit: the first of a frame
// always goes, further ones wait for a later frame, and a picture larger than the limit
// (and than a megabyte) goes in bands of that size over several frames. Until a new
// picture or version is wholly in, the one before it is drawn (none: left out). A picture
// that cannot be shown is logged once and drawn as the failed-load picture.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/core/Texture.h"
#include "platform/gfx/PictureBands.h"

namespace velmora {

class Log;

class TextureCache {
public:
    // `uploadBytesPerFrame` 0: no limit. `largestSide`: the GL's, beyond which a picture is
    // averaged down and put in at once.
    TextureCache(std::size_t uploadBytesPerFrame, int largestSide);

    // A new frame: its upload limit starts afresh; a picture still decoding ahead is waited
    // for until `waitUntil`; refusals are written to `log`.
    void beginFrame(const Log& log, std::chrono::steady_clock::time_point waitUntil);
    // Forgets the copies of pictures that are gone.
    void endFrame();

    // What to draw of `t` (null: nothing yet), in bands when `banded`.
    const PictureBands* bandsOf(const TexturePtr& t, bool banded);
    // One texture for the whole picture (a mesh's, a rounded rectangle's); 0: left out.
    // Null is the white texture.
    GLuint textureOf(const TexturePtr& t, GLuint white);
    // Every pixel of the copy is fully opaque: it may be drawn without blending.
    [[nodiscard]] bool opaque(const Texture& t) const;
    // This frame left a picture out for now.
    [[nodiscard]] bool waiting() const { return waiting_; }

private:
    struct Uploaded {
        std::weak_ptr<const Texture> source;
        std::uint64_t version = 0;
        PictureBands shown;   // what is drawn
        PictureBands coming;  // a new picture on its way in
        bool arriving = false;
        int width = 0, height = 0;
        bool opaque = false;
    };

    bool mayUpload(std::size_t bytes);
    [[nodiscard]] int bandRows(const Pixels& p, bool banded) const;
    bool continueUpload(PictureBands& bands, const Pixels& p, bool banded);
    void replace(Uploaded& slot, const TexturePtr& t, bool banded);

    std::size_t uploadBytesPerFrame_;
    int largestSide_;
    std::unordered_map<const Texture*, Uploaded> textures_;
    std::set<std::string> failed_;
    const Log* log_ = nullptr;
    std::chrono::steady_clock::time_point waitUntil_;
    std::size_t uploadedThisFrame_ = 0;  // bytes of new pictures
    bool waiting_ = false;
};

}  // namespace velmora
