/*
 * Turns a scene's image targets into a screen for previewing printed pieces without a camera. The
 * scene is reduced to one entry per target name, a snapshot of title, picture and found state; the
 * layout then follows from the screen size and the number of entries alone, and drawing goes from
 * back to front. The same cells place the pictures and the pointer regions, and a region's row is
 * an index into the entry list, so whoever handles a tap must use the list that was drawn.
 * Thumbnails are made when first drawn and kept for the life of the screen.
 */
#include "platform/gfx/NoCameraScreen.h"

#include <algorithm>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/gfx/ArPass.h"
#include "platform/gfx/UiPass.h"
#include "platform/tracking/ImageTarget.h"

namespace velmora {

namespace {

// The app's palette, as the menu draws it.
constexpr Color kNavy{0.106f, 0.149f, 0.251f, 1};
constexpr Color kDeepNavy{0.067f, 0.086f, 0.149f, 1};
constexpr Color kAmber{0.949f, 0.722f, 0.294f, 1};
constexpr Color kCream{0.969f, 0.953f, 0.925f, 1};
constexpr Color kInk{0.11f, 0.122f, 0.153f, 1};
constexpr Color kMuted{0.35f, 0.37f, 0.42f, 1};

// An average over whole blocks of pixels, so that a large picture shown small keeps its
// detail instead of the sparkle of sampling every fourth pixel (there are no mipmaps).
Pixels shrunk(const Pixels& in, int maxSide) {
    // Rounds up, so neither side of the result exceeds maxSide: 1000 x 700 with 320 gives (1000 +
    // 319) / 320 = 4 and a 250 x 175 picture. Sides that do not divide evenly lose their last
    // columns or rows, fewer than `factor` of them, which keeps every block whole and inside the
    // input.
    const int factor = std::max(1, (std::max(in.width, in.height) + maxSide - 1) / maxSide);
    if (factor == 1) return in;
    Pixels out{in.width / factor, in.height / factor, {}};
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    const std::size_t row = static_cast<std::size_t>(y * factor + dy) * in.width;
                    for (int dx = 0; dx < factor; ++dx) sum += in.rgba[(row + x * factor + dx) * 4 + c];
                }
                out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] =
                    static_cast<std::uint8_t>(sum / (factor * factor));
            }
        }
    }
    return out;
}

// `inner` of aspect `aspect` (height / width), as large as fits centred in `box`.
Rect contained(const Rect& box, float aspect) {
    // The height limit is turned into a width first, so one minimum decides: a 100 x 80 box with
    // aspect 1.5 gives min(100, 53.3) = 53.3 wide and 80 high. `aspect` must be above zero.
    const float width = std::min(box.width, box.height / aspect);
    const float height = width * aspect;
    return {box.x + (box.width - width) / 2, box.y + (box.height - height) / 2, width, height};
}

// A negative `by` draws the edges in, which is how the drawer leaves a margin around a print.
Rect grown(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

}  // namespace

std::vector<const ImageTarget*> distinctTargets(const Scene& scene) {
    std::vector<const ImageTarget*> list;
    scene.forEachObject([&](SceneObject& o) {
        const ImageTarget* t = o.get<ImageTarget>();
        if (t == nullptr) return;
        // The first target of a name wins and later ones are dropped. The pointers lead to the
        // scene's own components and are good only as long as those exist.
        const bool known =
            std::any_of(list.begin(), list.end(), [&](auto* k) { return k->targetName == t->targetName; });
        if (!known) list.push_back(t);
    });
    return list;
}

std::vector<TargetEntry> printedPieces(const Scene& scene, const TitleOf& titleOf) {
    std::vector<TargetEntry> pieces;
    for (const ImageTarget* t : distinctTargets(scene)) {
        // An empty function is allowed and counts as no title; calling it unchecked would throw
        // std::bad_function_call.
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
    // Rounds up to whole rows: 9 pieces in 6 columns make (9 + 5) / 6 = 2, and no pieces make 0.
    const std::size_t rows = (pieces + columns - 1) / columns;
    const float cellWidth = (width - 2 * side - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    const float thumbHeight = cellWidth * (columns > 4 ? 1.0f : 0.8f);
    const float titleHeight = 56 * u;
    const float cellHeight = thumbHeight + 8 * u + titleHeight;
    const float handle = 30 * u, titleRow = 76 * u, bottom = 36 * u;
    // Sixteen pieces at width 1080 give cells 218.7 high and a drawer of 106 + 656 + 36 + 36 =
    // 834. `rows - 1` is guarded because it is unsigned and would wrap to a huge number with no
    // rows.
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
    // The drawer takes its height first and the stage gets what is left: 1576 - 858 = 718 for
    // sixteen pieces on 1080 x 1920. On a screen too short for both, the height stops at 0 instead
    // of going negative.
    l.stage = {side, stageBottom, width - 2 * side, std::max(0.0f, stageTop - stageBottom)};
    const float gridTop = drawerTop - handle - titleRow;
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto column = static_cast<float>(i % columns), row = static_cast<float>(i / columns);
        NoCameraLayout::Cell c;
        // Row 0 is the top one and y is the cell's lower edge, hence `row + 1`. With 8 pieces at
        // width 1080 the sixth has column 1 and row 1: x = 36 + 256 = 292, y = 566 - 512 - 18 =
        // 36, the bottom margin.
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

NoCameraScreen::NoCameraScreen(UiPass& ui, ArPass& ar, int width, int height, bool keys)
    : ui_(ui), ar_(ar), width_(width), height_(height), keys_(keys) {}

Color NoCameraScreen::ground() { return kDeepNavy; }

void NoCameraScreen::draw(const Scene& s, const std::vector<TargetEntry>& pieces, const UiTransform& screen) {
    const NoCameraLayout l = layoutNoCamera(static_cast<float>(width_), static_cast<float>(height_), pieces.size());
    // If several pieces are found, the first in the list gives the subline.
    const auto chosen = std::find_if(pieces.begin(), pieces.end(), [](const TargetEntry& e) { return e.found; });

    ui_.text(screen, "No camera found", TextStyle{60, true, kCream, "center"}, kCream, l.heading, VAlign::Middle);
    ui_.text(screen, chosen != pieces.end() ? chosen->title : "Choose a printed piece to see it come alive",
             TextStyle{32, false, kAmber, "center"}, kAmber, l.subline, VAlign::Middle);
    ui_.picture(screen, l.stage, nullptr, kNavy, std::nullopt, 36);
    if (chosen == pieces.end()) {
        ui_.text(screen, "Your preview appears here", TextStyle{30, false, kMuted, "center"}, {0.55f, 0.6f, 0.7f, 1},
                 l.stage, VAlign::Middle);
    }
    // Goes after the stage's backdrop, which would otherwise paint over the preview. `false` says
    // there is no camera picture.
    ar_.content(s, false, static_cast<float>(height_), l.stage);
    drawer(l, pieces, screen);
}

void NoCameraScreen::drawer(const NoCameraLayout& l, const std::vector<TargetEntry>& pieces,
                            const UiTransform& screen) {
    // The bottom corners run off the screen: only the top ones show.
    ui_.picture(screen, {l.drawer.x, l.drawer.y - 40, l.drawer.width, l.drawer.height + 40}, nullptr, kCream,
                std::nullopt, 40);
    ui_.region(screen, HitRegion::Kind::Blocker, nullptr, nullptr, l.drawer, std::nullopt);
    const float top = l.drawer.y + l.drawer.height;
    ui_.picture(screen, {l.drawer.width / 2 - 44, top - 22, 88, 8}, nullptr, {0.78f, 0.76f, 0.72f, 1}, std::nullopt, 4);
    ui_.text(screen, "Printed pieces", TextStyle{36, true, kInk, "left"}, kInk, l.drawerTitle, VAlign::Middle);
    ui_.text(screen, keys_ ? "Tap one, or press 1-9" : "Tap one to see it come alive",
             TextStyle{26, false, kMuted, "right"}, kMuted, l.drawerHint, VAlign::Middle);
    for (std::size_t i = 0; i < pieces.size() && i < l.cells.size(); ++i) {
        const TargetEntry& piece = pieces[i];
        const NoCameraLayout::Cell& c = l.cells[i];
        // Drawn before the white frame, which covers all but a 6-pixel rim of it.
        if (piece.found) ui_.picture(screen, grown(c.thumb, 6), nullptr, kAmber, std::nullopt, 22);
        ui_.picture(screen, c.thumb, nullptr, {1, 1, 1, 1}, std::nullopt, 16);
        const TexturePtr& thumbnail = thumbnailOf(piece.image);
        ui_.picture(screen, contained(grown(c.thumb, -10), ar_.printAspect(piece.image)), thumbnail, {1, 1, 1, 1},
                    std::nullopt, 6);
        // The keys are the digits 1 to 9, so the tenth piece and later ones get no badge.
        if (keys_ && i < 9) {
            ui_.picture(screen, c.badge, nullptr, piece.found ? kAmber : kNavy, std::nullopt, c.badge.width / 2);
            ui_.text(screen, std::to_string(i + 1), TextStyle{24, true, kCream, "center"}, piece.found ? kInk : kCream,
                     c.badge, VAlign::Middle);
        }
        ui_.text(screen, piece.title, TextStyle{22, false, kInk, "center top"}, kInk, c.title);
        ui_.region(screen, HitRegion::Kind::TargetRow, nullptr, nullptr, c.area, std::nullopt).row =
            static_cast<int>(i);
    }
}

void NoCameraScreen::pointHint(const UiTransform& screen) {
    const auto w = static_cast<float>(width_);
    const Rect pill{w / 2 - 380, 150, 760, 96};
    ui_.picture(screen, pill, nullptr, {kDeepNavy.r, kDeepNavy.g, kDeepNavy.b, 0.86f}, std::nullopt, 48);
    ui_.picture(screen, {pill.x + 40, pill.y + 38, 20, 20}, nullptr, kAmber, std::nullopt, 10);
    ui_.text(screen, "Point your camera at a Velmora print", TextStyle{32, false, kCream, "left"}, kCream,
             {pill.x + 84, pill.y, pill.width - 110, pill.height}, VAlign::Middle);
}

const TexturePtr& NoCameraScreen::thumbnailOf(const std::string& image) {
    // Makes an empty entry for a new picture, which is filled below. References into a std::map
    // stay valid while others are added, so the returned one holds through later calls.
    auto& thumbnail = thumbnails_[image];
    if (!thumbnail) {
        const TexturePtr print = ar_.print(image);
        // The texture gets a function instead of pixels; the function holds its own pointer to the
        // full print and so keeps it alive.
        thumbnail = std::make_shared<Texture>(image, [print] { return shrunk(print->pixels(), 320); });
    }
    return thumbnail;
}

}  // namespace velmora
