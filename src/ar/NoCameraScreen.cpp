/*
 * Runs the screen that stands in for the camera picture and the hint shown while a camera finds
 * nothing. Each frame wanted() derives the state from hand tracking and the scene's targets, and
 * show() applies it, building the drawer through layOut() and addPiece() the first time the screen
 * is needed. A button calls ShowPiece(), which only reports a tracking status; refresh() then
 * reads the statuses back and updates highlights, badges and subline. The order of
 * distinctTargets() ties it together: the same index picks a target, its cell, its key and its
 * entry in pieces_.
 */
#include "ar/NoCameraScreen.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/config/AgencyContent.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/image/ImageCodec.h"
#include "platform/tracking/HandTracking.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

// An average over whole blocks of pixels, so that a large picture shown small keeps its
// detail instead of the sparkle of sampling every fourth pixel (there are no mipmaps).
Pixels shrunk(const Pixels& in, int maxSide) {
    // Rounds up, so the longer side never exceeds maxSide: 1000 x 600 at 320 gives factor 4 and a
    // 250 x 150 result. Pixels left over at the right and bottom, when a side does not divide
    // evenly, are dropped.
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
    // The tighter side decides. In a 220 x 172 box, aspect 0.75 is limited by the width and gives
    // 220 x 165; aspect 2 is limited by the height and gives 86 x 172.
    const float width = std::min(box.width, box.height / aspect);
    const float height = width * aspect;
    return {box.x + (box.width - width) / 2, box.y + (box.height - height) / 2, width, height};
}

Rect grown(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// Puts `object` at `r`, given in the terms of its parent's rectangle whose bottom left
// corner is `origin`.
void place(SceneObject& object, const Rect& r, Vec2 origin = {}) {
    auto* rect = object.get<RectTransform>();
    if (rect == nullptr) rect = &object.addComponent<RectTransform>();
    // With both anchors and the pivot at the parent's bottom left corner, anchoredPosition is the
    // plain offset from that corner and sizeDelta the plain size. Other anchors would make the
    // same numbers mean something else.
    rect->anchorMin = rect->anchorMax = rect->pivot = {0, 0};
    rect->anchoredPosition = {r.x - origin.x, r.y - origin.y};
    rect->sizeDelta = {r.width, r.height};
}

SceneObject& addPicture(SceneObject& parent, const std::string& name, const Rect& r, Vec2 origin, Color color,
                        float radius, TexturePtr texture = nullptr) {
    SceneObject& child = parent.createChild(name);
    place(child, r, origin);
    auto& image = child.addComponent<RawImage>();
    image.color = color;
    image.texture = std::move(texture);
    child.addComponent<RoundedCorners>().radius = radius;
    return child;
}

SceneObject& addText(SceneObject& parent, const std::string& name, const Rect& r, Vec2 origin, std::string text,
                     int fontSize, bool bold, const std::string& alignment, Color color) {
    SceneObject& child = parent.createChild(name);
    place(child, r, origin);
    auto& label = child.addComponent<Text>();
    label.text = std::move(text);
    label.fontSize = fontSize;
    label.bold = bold;
    label.alignment = alignment;
    label.color = color;
    return child;
}

// The scene's image targets, one per target name, in scene order.
std::vector<const ImageTarget*> distinctTargets(const Scene& scene) {
    std::vector<const ImageTarget*> list;
    scene.forEachObject([&](SceneObject& o) {
        const ImageTarget* t = o.get<ImageTarget>();
        if (t == nullptr) return;
        // The first object with a target name wins and later ones are skipped, so a print used by
        // several objects gets one button. Disabled targets are listed too, unlike in
        // anyTargetFound().
        const bool known =
            std::any_of(list.begin(), list.end(), [&](auto* k) { return k->targetName == t->targetName; });
        if (!known) list.push_back(t);
    });
    return list;
}

bool anyTargetFound(const Scene& scene) {
    bool found = false;
    scene.forEachObject([&](SceneObject& o) {
        const ImageTarget* t = o.get<ImageTarget>();
        found = found || (t != nullptr && t->enabled() && targetFound(t->status()));
    });
    return found;
}

}  // namespace

// Works down from the top edge for the heading and up from the bottom edge for the drawer, and
// gives the stage what remains. At 1080 x 1920 with 16 pieces there are 3 rows, the drawer is 834
// high and the stage runs from 858 to 1576.
NoCameraLayout layoutNoCamera(float width, float height, std::size_t pieces) {
    // Measured on the 1080-wide design and scaled with the width.
    const float u = width / 1080;
    const float side = 36 * u, gap = 16 * u, rowGap = 18 * u;
    // Six across keeps sixteen pieces to three rows, leaving the stage most of the screen.
    const std::size_t columns = pieces > 8 ? 6 : 4;
    const std::size_t rows = (pieces + columns - 1) / columns;
    const float cellWidth = (width - 2 * side - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    const float thumbHeight = cellWidth * (columns > 4 ? 1.0f : 0.8f);
    const float titleHeight = 56 * u;
    const float cellHeight = thumbHeight + 8 * u + titleHeight;
    const float handle = 30 * u, titleRow = 76 * u, bottom = 36 * u;
    // The row count is unsigned, so the gap count is guarded: without pieces, rows - 1 would wrap
    // to a huge number. An empty drawer is just handle, title row and bottom margin, 142 high at
    // width 1080.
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
    // On a short screen the drawer may reach past the stage's top; the height then stops at zero
    // instead of turning negative.
    l.stage = {side, stageBottom, width - 2 * side, std::max(0.0f, stageTop - stageBottom)};
    const float gridTop = drawerTop - handle - titleRow;
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto column = static_cast<float>(i % columns), row = static_cast<float>(i / columns);
        NoCameraLayout::Cell c;
        // Rows are counted from the top while y grows upwards, hence row + 1 cell heights are
        // subtracted to reach a cell's bottom edge. In the 16-piece example gridTop is 728, so row
        // 2 lies at 728 - 656 - 36 = 36, exactly the bottom margin.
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

void NoCameraScreen::describe(TypeBuilder<NoCameraScreen>& t) {
    t.field("Screen", &NoCameraScreen::Screen)
        .field("PointHint", &NoCameraScreen::PointHint)
        .field("Heading", &NoCameraScreen::Heading)
        .field("Subline", &NoCameraScreen::Subline)
        .field("Stage", &NoCameraScreen::Stage)
        .field("StageHint", &NoCameraScreen::StageHint)
        .field("Drawer", &NoCameraScreen::Drawer)
        .field("Handle", &NoCameraScreen::Handle)
        .field("DrawerTitle", &NoCameraScreen::DrawerTitle)
        .field("DrawerHint", &NoCameraScreen::DrawerHint)
        .field("Pieces", &NoCameraScreen::Pieces)
        .field("TryAgain", &NoCameraScreen::TryAgain)
        .field("cameraOffText", &NoCameraScreen::cameraOffText)
        .field("cameraOffHint", &NoCameraScreen::cameraOffHint)
        .field("chooseText", &NoCameraScreen::chooseText)
        .field("keysHint", &NoCameraScreen::keysHint)
        .field("tapHint", &NoCameraScreen::tapHint)
        .field("cardColor", &NoCameraScreen::cardColor)
        .field("highlightColor", &NoCameraScreen::highlightColor)
        .field("badgeColor", &NoCameraScreen::badgeColor)
        .field("badgeShownColor", &NoCameraScreen::badgeShownColor)
        .field("digitColor", &NoCameraScreen::digitColor)
        .field("digitShownColor", &NoCameraScreen::digitShownColor)
        .field("titleColor", &NoCameraScreen::titleColor)
        .action("ShowPiece", &NoCameraScreen::ShowPiece)
        .action("AskForCamera", &NoCameraScreen::AskForCamera);
}

void NoCameraScreen::onStart() {
    hands_ = engine().services().find<HandTracking>();
    // Kept before the first show(), which may overwrite the heading with cameraOffText; without
    // this copy the scene's own wording could not be put back.
    if (const Text* heading = Heading ? Heading->get<Text>() : nullptr) noCameraText_ = heading->text;
    show(wanted());
}

void NoCameraScreen::onFrame() {
    show(wanted());
    // Tested after show(), so a screen that has just appeared is filled in during the same frame.
    if (shown_ == Shown::NoCamera || shown_ == Shown::CameraOff) refresh();
}

// Without hand tracking neither screen nor hint appears. While it is active the screen stays up
// even when a piece is found, since that piece is the preview on its stage; otherwise the hint
// goes as soon as an enabled target is found.
NoCameraScreen::Shown NoCameraScreen::wanted() const {
    if (hands_ == nullptr) return Shown::Nothing;
    if (hands_->active()) {
        if (distinctTargets(object().scene()).empty()) return Shown::Nothing;
        return hands_->cameraRefused() ? Shown::CameraOff : Shown::NoCamera;
    }
    return anyTargetFound(object().scene()) ? Shown::Nothing : Shown::PointHint;
}

void NoCameraScreen::show(Shown shown) {
    const bool screen = shown == Shown::NoCamera || shown == Shown::CameraOff;
    if (screen && !laidOut_) layOut();
    // Texts and the swap of TryAgain for DrawerHint are needed only when the state changes, though
    // show() runs every frame. shown_ must therefore be updated after this block. It starts as
    // Nothing, so the first appearance counts as a change.
    if (screen && shown != shown_) {
        const bool off = shown == Shown::CameraOff;
        if (Text* heading = Heading ? Heading->get<Text>() : nullptr)
            heading->text = off ? cameraOffText : noCameraText_;
        if (TryAgain) TryAgain->setActive(off);
        if (DrawerHint) DrawerHint->setActive(!off);
    }
    shown_ = shown;
    if (Screen) Screen->setActive(screen);
    if (PointHint) PointHint->setActive(shown == Shown::PointHint);
}

void NoCameraScreen::layOut() {
    // Set before any work, so the layout is attempted once only. A second run would add every
    // piece's button and pieces_ entry again.
    laidOut_ = true;
    const auto targets = distinctTargets(object().scene());
    const Rect whole = need(Screen, "NoCameraScreen.Screen").get<RectTransform>() != nullptr
                           ? Screen->get<RectTransform>()->worldRect()
                           : Rect{0, 0, 1080, 1920};
    const NoCameraLayout l = layoutNoCamera(whole.width, whole.height, targets.size());
    const auto put = [](SceneObject* part, const Rect& r) {
        if (part) place(*part, r);
    };
    put(Heading, l.heading);
    put(Subline, l.subline);
    put(Stage, l.stage);
    put(StageHint, l.stage);
    // The bottom corners run off the screen: only the top ones show.
    put(Drawer, {l.drawer.x, l.drawer.y - 40, l.drawer.width, l.drawer.height + 40});
    const float top = l.drawer.y + l.drawer.height;
    put(Handle, {l.drawer.width / 2 - 44, top - 22, 88, 8});
    put(DrawerTitle, l.drawerTitle);
    put(DrawerHint, l.drawerHint);
    // Ends at the hint's right edge, whatever the width: at 1080 the hint spans 540 to 1044, so
    // the button starts at 744.
    put(TryAgain, {l.drawerHint.x + l.drawerHint.width - 300, l.drawerHint.y + 4, 300, l.drawerHint.height - 8});
    const bool keys = hands_ != nullptr && hands_->keys();
    if (DrawerHint) {
        if (auto* hint = DrawerHint->get<Text>()) hint->text = keys ? keysHint : tapHint;
    }
    if (Pieces == nullptr) return;
    // Uses the drawer's true rectangle, without the 40 units added below the screen, because the
    // cells are measured against it. It must come before addPiece(), which reads this position
    // back as the origin.
    place(*Pieces, l.drawer);
    for (std::size_t i = 0; i < targets.size() && i < l.cells.size(); ++i) addPiece(*targets[i], i, l.cells[i], keys);
}

void NoCameraScreen::addPiece(const ImageTarget& target, std::size_t index, const NoCameraLayout::Cell& c, bool keys) {
    SceneObject& piece = Pieces->createChild("Piece_" + target.targetName);
    const Vec2 drawer{Pieces->get<RectTransform>()->anchoredPosition};
    place(piece, c.area, drawer);
    auto& button = piece.addComponent<Button>();
    // Captures the index rather than a pointer to the entry, because pieces_ may move its entries
    // as it grows. The index matches since each addPiece() call appends exactly one entry, in
    // target order.
    button.onClick.list.push_back({"NoCameraScreen.ShowPiece", [this, index] { ShowPiece(static_cast<int>(index)); }});
    // Keys are single digits starting at 1: index 0 answers to "1" and index 8 to "9". Later
    // pieces have neither key nor badge and are chosen by their button alone.
    if (keys && index < 9) button.key = std::to_string(index + 1);

    const Vec2 at{c.area.x, c.area.y};
    // Six units larger than the card on every side, so it leaves a rim around it. Its children's
    // rectangles, like the card's, are in screen terms, and subtracting the cell's corner makes
    // them relative to the piece.
    SceneObject& highlight = addPicture(piece, "Highlight", grown(c.thumb, 6), at, highlightColor, 22);
    addPicture(piece, "Card", c.thumb, at, cardColor, 16);
    const std::string path = service<Assets>().resolve(target.image);
    // The loader holds its own copy of the resolved path, so it depends on neither the target nor
    // this component when the texture runs it.
    auto thumbnail = std::make_shared<Texture>(target.image, [path] { return shrunk(decodeImageFile(path), 320); });
    addPicture(piece, "Thumbnail", contained(grown(c.thumb, -10), printAspect(target.image)), at, {1, 1, 1, 1}, 6,
               std::move(thumbnail));
    SceneObject* badge = nullptr;
    SceneObject* digit = nullptr;
    if (keys && index < 9) {
        badge = &addPicture(piece, "Badge", c.badge, at, badgeColor, c.badge.width / 2);
        digit = &addText(*badge, "Digit", {0, 0, c.badge.width, c.badge.height}, {}, std::to_string(index + 1), 24,
                         true, "center", digitColor);
    }
    std::string title = targetTitle(service<Settings>(), target.targetName);
    if (title.empty()) title = target.targetName;
    addText(piece, "Title", c.title, at, std::move(title), 22, false, "center top", titleColor);
    // The pointers are borrowed: the scene objects belong to their parents. badge and digit stay
    // null for a piece without a key, which refresh() checks for.
    pieces_.push_back({&target, &highlight, badge, digit});
}

// What changes with the piece shown: the subline names it, its frame lights up, its badge
// turns, and the stage's hint gives way to it.
void NoCameraScreen::refresh() {
    // Statuses are read afresh rather than remembered from ShowPiece(), so a change reported by
    // other means shows too. If several pieces are found at once, all light up but the first in
    // drawer order names the subline.
    const Piece* chosen = nullptr;
    for (const Piece& p : pieces_) {
        const bool found = targetFound(p.target->status());
        if (found && chosen == nullptr) chosen = &p;
        p.highlight->setActive(found);
        if (p.badge) p.badge->get<RawImage>()->color = found ? badgeShownColor : badgeColor;
        if (p.digit) p.digit->get<Text>()->color = found ? digitShownColor : digitColor;
    }
    if (Subline) {
        if (auto* line = Subline->get<Text>()) {
            std::string title = shown_ == Shown::CameraOff ? cameraOffHint : chooseText;
            if (chosen) {
                title = targetTitle(service<Settings>(), chosen->target->targetName);
                if (title.empty()) title = chosen->target->targetName;
            }
            line->text = std::move(title);
        }
    }
    if (StageHint) StageHint->setActive(chosen == nullptr);
}

void NoCameraScreen::ShowPiece(int index) {
    // An index without a piece is ignored, which also covers a call made before the drawer is laid
    // out, while pieces_ is empty.
    if (index < 0 || static_cast<std::size_t>(index) >= pieces_.size()) return;
    HandTracking& hands = need(hands_, "hand tracking");
    const ImageTarget& chosen = *pieces_[static_cast<std::size_t>(index)].target;
    // Read before the loop, since the reports there can change it. With piece 2 shown, choosing 5
    // loses 2 and tracks 5; choosing 5 again finds it shown, so the loop loses it and the function
    // returns.
    const bool shown = targetFound(chosen.status());
    // One preview at a time: whatever else is shown goes first.
    for (const Piece& p : pieces_) {
        if (targetFound(p.target->status()) && (p.target != &chosen || shown))
            hands.report(p.target->targetName, TrackingStatus::NoPose, TargetPose{});
    }
    if (shown) return;
    const Rect stage =
        Stage && Stage->get<RectTransform>() ? Stage->get<RectTransform>()->worldRect() : Rect{0, 0, 1, 1};
    // The pose is computed from the print's width and aspect, the stage's proportions and the
    // configured field of view. Only the ratio of the stage's sides matters, so the 1 x 1 fallback
    // stands for a square stage.
    hands.report(chosen.targetName, TrackingStatus::Tracked,
                 stagePose(chosen.width, printAspect(chosen.image), stage.width / stage.height,
                           service<Settings>().number("camera_tracking.fov_y_degrees")));
}

// Changes nothing on the screen itself; a new answer about the camera is picked up by wanted() on
// a later frame.
void NoCameraScreen::AskForCamera() { need(hands_, "hand tracking").askForCamera(); }

// Height over width of a target's printed picture (1 while it cannot be read).
float NoCameraScreen::printAspect(const std::string& image) {
    if (const auto it = aspects_.find(image); it != aspects_.end()) return it->second;
    float aspect = 1;
    try {
        // A file that cannot be opened yields an empty byte list here, not an exception; the catch
        // is for calls that throw.
        std::ifstream in(service<Assets>().resolve(image), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const PictureSize size = decodedImageSize(bytes);
        if (size.known()) aspect = static_cast<float>(size.height) / static_cast<float>(size.width);
    } catch (const std::exception&) {
        // the drawing of the print says why, once
    }
    // The fallback of 1 is stored as well, so a picture that failed is not read again and both the
    // thumbnail and the preview use the same proportions.
    return aspects_[image] = aspect;
}

}  // namespace velmora
