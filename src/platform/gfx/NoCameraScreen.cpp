/*
 * Turns a scene's image targets into drawer entries and works out the rectangles they are shown
 * in. printedPieces() builds on distinctTargets(), adding titles and the found state.
 * layoutNoCamera() is pure arithmetic on the screen size and the number of pieces: the drawer's
 * height follows from its rows, and the stage gets what is left below the heading. Cell i belongs
 * to piece i, so both must come from the same list.
 */
#include "platform/gfx/NoCameraScreen.h"

#include <algorithm>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/tracking/ImageTarget.h"

namespace velmora {

std::vector<const ImageTarget*> distinctTargets(const Scene& scene) {
    std::vector<const ImageTarget*> list;
    scene.forEachObject([&](SceneObject& o) {
        const ImageTarget* t = o.get<ImageTarget>();
        if (t == nullptr) return;
        // The first object with a name wins; later ones are dropped, even if their picture or
        // status differs.
        const bool known =
            std::any_of(list.begin(), list.end(), [&](auto* k) { return k->targetName == t->targetName; });
        if (!known) list.push_back(t);
    });
    return list;
}

std::vector<TargetEntry> printedPieces(const Scene& scene, const TitleOf& titleOf) {
    std::vector<TargetEntry> pieces;
    for (const ImageTarget* t : distinctTargets(scene)) {
        // An empty function is allowed and leaves each piece with its target's name.
        std::string title = titleOf ? titleOf(t->targetName) : std::string{};
        if (title.empty()) title = t->targetName;
        pieces.push_back({t->targetName, std::move(title), t->image, targetFound(t->status())});
    }
    return pieces;
}

NoCameraLayout layoutNoCamera(float width, float height, std::size_t pieces) {
    // Measured on the 1080-wide design and scaled with the width.
    const float u = width / 1080;
    const float side = 36 * u, gap = 16 * u, rowGap = 18 * u;
    // Six across keeps sixteen pieces to three rows, leaving the stage most of the screen.
    const std::size_t columns = pieces > 8 ? 6 : 4;
    // Rounded up: 16 pieces in 6 columns give 21 / 6 = 3 rows, and no pieces give 3 / 4 = 0.
    const std::size_t rows = (pieces + columns - 1) / columns;
    const float cellWidth = (width - 2 * side - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    const float thumbHeight = cellWidth * (columns > 4 ? 1.0f : 0.8f);
    const float titleHeight = 56 * u;
    const float cellHeight = thumbHeight + 8 * u + titleHeight;
    const float handle = 30 * u, titleRow = 76 * u, bottom = 36 * u;
    // With no rows, rows - 1 would wrap around, hence the test. At width 1080, 16 pieces take 30 +
    // 76 + 3 * 218.67 + 2 * 18 + 36 = 834.
    const float drawerHeight = handle + titleRow + static_cast<float>(rows) * cellHeight +
                               static_cast<float>(rows > 0 ? rows - 1 : 0) * rowGap + bottom;

    NoCameraLayout l;
    const float top = height;
    l.heading = {side, top - 262 * u, width - 2 * side, 76 * u};
    l.subline = {side, top - 312 * u, width - 2 * side, 46 * u};
    l.drawer = {0, 0, width, drawerHeight};
    const float drawerTop = drawerHeight;
    l.drawerTitle = {side, drawerTop - handle - titleRow, width / 2, titleRow};
    l.drawerHint = {width / 2, drawerTop - handle - titleRow, width / 2 - side, titleRow};
    const float stageTop = top - 344 * u, stageBottom = drawerTop + 24 * u;
    // On a screen too short for both, the stage shrinks to zero height instead of going negative.
    l.stage = {side, stageBottom, width - 2 * side, std::max(0.0f, stageTop - stageBottom)};
    const float gridTop = drawerTop - handle - titleRow;
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto column = static_cast<float>(i % columns), row = static_cast<float>(i / columns);
        NoCameraLayout::Cell c;
        // y grows upward and a rectangle starts at its lower edge, so row 0 begins one cell height
        // below gridTop and later rows lie further down.
        c.area = {side + column * (cellWidth + gap), gridTop - (row + 1) * cellHeight - row * rowGap, cellWidth,
                  cellHeight};
        c.thumb = {c.area.x, c.area.y + c.area.height - thumbHeight, cellWidth, thumbHeight};
        const float badge = 40 * u;
        c.badge = {c.thumb.x + 8 * u, c.thumb.y + c.thumb.height - badge - 8 * u, badge, badge};
        c.title = {c.area.x, c.area.y, cellWidth, titleHeight};
        l.cells.push_back(c);
    }
    return l;
}

}  // namespace velmora
