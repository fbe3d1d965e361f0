#pragma once
// A picture in the GL as bands of rows, top first, each a texture of its own: a large one
// goes in over several draws, and no draw makes (and clears) a texture larger than it may
// hand over. A picture that fits is one band, as one texture always was. Owns its textures.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Texture.h"
#include "platform/gfx/Painter.h"

namespace velmora {

struct PictureBands {
    struct Band {
        gl::Texture texture;
        int top = 0, rows = 0;
    };
    std::vector<Band> bands;
    int rowsIn = 0;
    int height = 0;  // of the whole picture

    [[nodiscard]] bool done(const Pixels& p) const { return !bands.empty() && rowsIn >= p.height; }
    // The one texture of a picture wholly in one band; 0 otherwise.
    [[nodiscard]] GLuint single() const { return bands.size() == 1 && rowsIn == height ? bands[0].texture.id() : 0; }
    // Puts in further bands of `bandRows` rows while `mayUpload(bytes)` lets each go; true
    // once the whole picture is in.
    template <class MayUpload>
    bool continueWith(const Pixels& p, int bandRows, MayUpload&& mayUpload) {
        const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 4;
        height = p.height;
        while (rowsIn < p.height) {
            const int rows = std::min(bandRows, p.height - rowsIn);
            if (!mayUpload(rowBytes * static_cast<std::size_t>(rows))) break;
            bands.push_back({makeTexture(p.width, rows, p.rgba.data() + rowBytes * static_cast<std::size_t>(rowsIn)),
                             rowsIn, rows});
            rowsIn += rows;
        }
        return done(p);
    }
    // All of it at once.
    void put(const Pixels& p) {
        continueWith(p, p.height, [](std::size_t) { return true; });
    }
    // Over `r`, each band over its share of the picture's rows; rows not in yet are left out.
    void draw(const Painter& painter, const glm::mat4& toClip, const Rect& r, Color color) const {
        if (const GLuint whole = single()) return painter.rect(toClip, r, whole, color);
        const auto all = static_cast<float>(height);
        for (const Band& band : bands) {
            const float share = r.height * static_cast<float>(band.rows) / all;
            const float top = r.y + r.height - r.height * static_cast<float>(band.top) / all;
            painter.rect(toClip, {r.x, top - share, r.width, share}, band.texture.id(), color);
        }
    }
};

}  // namespace velmora
