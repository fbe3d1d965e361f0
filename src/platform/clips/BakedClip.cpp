/*
 * Turns a clip's JSON into a checked ClipSheet and plays it on a scene object. The codec reads the
 * file and parse checks its sequences against its frame list, so playback can follow them without
 * checking again. A jump goes through goTo, which picks the range and shows a frame; onFrame then
 * advances by elapsed time, following "then", looping or stopping. show cuts the frame out of the
 * sheet, or only records its number while the sheet is still decoding, and onFrame shows it later.
 */
#include "platform/clips/BakedClip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Render.h"

namespace velmora {

using nlohmann::json;

namespace {

// Past this a clip would step thousands of frames in one of the app's frames.
constexpr double kMaxFps = 1000;

// Goes by how the number is written, not only by its value: 3.0 is stored as a floating-point
// number and throws, and so does 3000000000, which is past int's 2147483647.
int wholeNumber(const json& value, const std::string& what) {
    if (!value.is_number_integer()) throw Error(what + " must be a whole number");
    // Read wide first: a value past int would wrap into one that passes every check.
    using Limits = std::numeric_limits<int>;
    // Parsed non-negative integers are stored unsigned. Read as signed, 18446744073709551615 would
    // come out as -1 and fit, so each kind is compared in its own type.
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(Limits::max())
                          : value.get<std::int64_t>() >= Limits::min() && value.get<std::int64_t>() <= Limits::max();
    if (!fits) {
        throw Error(what + " must be a whole number from " + std::to_string(Limits::min()) + " to " +
                    std::to_string(Limits::max()));
    }
    return value.get<int>();
}

}  // namespace

ClipSheet ClipSheet::parse(const std::string& name, const std::string& text,
                           const std::function<TexturePtr(const std::string&)>& imageFor) {
    // The false turns exceptions off: malformed text gives a discarded value, which is not an
    // object, so the next check reports syntax errors too, under the clip's name.
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) throw Error(name + ": not a JSON object");
    ClipSheet sheet;
    sheet.name = name;
    if (!doc.contains("image") || !doc["image"].is_string()) throw Error(name + ": \"image\" must name the sheet");
    sheet.image = imageFor(doc["image"].get<std::string>());
    if (doc.contains("fps")) {
        // Zero must be refused because onFrame takes 1.0 / fps as the frame period.
        if (!doc["fps"].is_number() || !(doc["fps"].get<double>() > 0 && doc["fps"].get<double>() <= kMaxFps)) {
            throw Error(name + ": \"fps\" must be above 0 and at most " + std::to_string(static_cast<int>(kMaxFps)));
        }
        sheet.fps = doc["fps"].get<double>();
    }
    if (!doc.contains("frames") || !doc["frames"].is_array() || doc["frames"].empty()) {
        throw Error(name + ": \"frames\" must list at least one frame");
    }
    for (const json& f : doc["frames"]) {
        const std::string what = name + ": frame " + std::to_string(sheet.frames.size());
        if (!f.is_array() || f.size() != 4) throw Error(what + " must be [x, y, width, height]");
        Rect r{wholeNumber(f[0], what), wholeNumber(f[1], what), wholeNumber(f[2], what), wholeNumber(f[3], what)};
        // Only the near edges and the size are checked here; cut compares the far edges with the
        // sheet's pixels.
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) throw Error(what + " has no area");
        sheet.frames.push_back(r);
    }
    const int last = static_cast<int>(sheet.frames.size()) - 1;
    if (!doc.contains("sequences")) {
        // Three frames give one sequence from 0 to 2. A component whose sequence is left empty
        // gets it, as sequence() answers an empty name with the first entry.
        sheet.sequences.push_back({"", 0, last, {}});
        return sheet;
    }
    if (!doc["sequences"].is_array() || doc["sequences"].empty()) throw Error(name + ": \"sequences\" is empty");
    for (const json& s : doc["sequences"]) {
        const std::string what = name + ": sequence " + std::to_string(sheet.sequences.size());
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("first") ||
            !s.contains("last")) {
            throw Error(what + " must be {\"name\", \"first\", \"last\"}");
        }
        Range range{s["name"].get<std::string>(), wholeNumber(s["first"], what), wholeNumber(s["last"], what), {}};
        if (range.first < 0 || range.first > range.last || range.last > last) {
            throw Error(what + " must run forwards over frames 0 to " + std::to_string(last));
        }
        if (s.contains("then")) {
            if (!s["then"].is_string()) throw Error(what + ": \"then\" must name a sequence");
            range.then = s["then"].get<std::string>();
        }
        sheet.sequences.push_back(range);
    }
    // This waits until all sequences are read, so that "then" may name one listed further down;
    // the lookup throws on an unknown name.
    for (const Range& r : sheet.sequences) {
        if (!r.then.empty()) (void)sheet.sequence(r.then);
    }
    return sheet;
}

// The result points into the sequences vector and BakedClip keeps its address between frames, so
// the vector must not change while a clip plays. Of two sequences with the same name, the first is
// found.
const ClipSheet::Range& ClipSheet::sequence(const std::string& sequenceName) const {
    if (sequenceName.empty()) return sequences.front();
    for (const Range& r : sequences) {
        if (r.name == sequenceName) return r;
    }
    throw Error("clip " + name + " has no sequence \"" + sequenceName + "\"");
}

Pixels ClipSheet::cut(int index) const {
    const Rect& r = at(frames, index, "the frames of clip " + name);
    const Pixels& sheet = image->pixels();
    const auto wide = [](int v) { return static_cast<std::int64_t>(v); };
    // The byte count is checked as well as the dimensions, since the copy below trusts both. The
    // edge sums are 64-bit: an x of 2147483647 plus a width of 1 would overflow int.
    const bool sheetWhole = sheet.width >= 0 && sheet.height >= 0 &&
                            sheet.rgba.size() >= static_cast<std::size_t>(sheet.width) * sheet.height * 4;
    if (!sheetWhole || wide(r.x) + r.width > sheet.width || wide(r.y) + r.height > sheet.height) {
        throw Error("clip " + name + ": frame " + std::to_string(index) + " lies outside its " +
                    std::to_string(sheet.width) + "x" + std::to_string(sheet.height) + " sheet");
    }
    Pixels out{r.width, r.height, std::vector<std::uint8_t>(static_cast<std::size_t>(r.width) * r.height * 4)};
    const std::size_t rowBytes = static_cast<std::size_t>(r.width) * 4;
    for (int row = 0; row < r.height; ++row) {
        // Four bytes per pixel, rows stored one after another: in a sheet 8 wide, a frame at x 2,
        // y 1 starts at byte (1 * 8 + 2) * 4 = 40.
        const std::size_t from = (static_cast<std::size_t>(r.y + row) * sheet.width + r.x) * 4;
        std::memcpy(out.rgba.data() + row * rowBytes, sheet.rgba.data() + from, rowBytes);
    }
    return out;
}

ClipSheetPtr FieldCodec<ClipSheetPtr>::read(const json& value, FieldContext& context) {
    if (value.is_null()) return nullptr;
    if (!value.is_string()) throw Error("expected a clip's JSON file, found " + value.dump());
    const auto name = value.get<std::string>();
    std::ifstream in(context.assetPath(name));
    std::stringstream text;
    text << in.rdbuf();
    // The folder keeps its slash so the image name can be appended: "cards/a.json" with image
    // "a.png" asks for "cards/a.png". A name without a slash leaves the image name as it is.
    const auto slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    return std::make_shared<const ClipSheet>(
        ClipSheet::parse(name, text.str(), [&](const std::string& image) { return context.texture(folder + image); }));
}

void BakedClip::goToFrameAndPlay(int frame) { goTo(frame, true); }
void BakedClip::goToFrameAndStop(int frame) { goTo(frame, false); }

void BakedClip::goTo(int frame, bool play) {
    const ClipSheet::Range& range = need(clip.get(), "the clip of " + object().path()).sequence(sequence);
    // In a sequence from 12 to 20, frame 3 shows 12. show comes first because cutting can throw;
    // the range, playing state and elapsed time then stay as they were.
    show(std::clamp(frame, range.first, range.last));
    playingRange_ = &range;
    playing_ = play;
    elapsed_ = 0;
    // The frame just shown stays a whole frame period, whatever this frame's time was.
    jumpFrame_ = engine().frame();
}

void BakedClip::onFrame() {
    // This stands before the playing check so that a stopped clip also gets its frame once the
    // sheet is decoded.
    if (sheetComing_) {
        engine().markActive();
        if (!clip->image->decodingOnQueue()) show(frame_);
    }
    if (!playing_ || engine().frame() == jumpFrame_) return;
    engine().markActive();
    const double period = 1.0 / clip->fps;
    elapsed_ += engine().deltaTime();
    int next = frame_;
    // One long app frame can pass several clip frames: at 12 fps the period is about 0.083, so 0.2
    // seconds steps twice and carries about 0.033 over. The small allowance keeps rounding in the
    // sum from delaying a step.
    while (elapsed_ + 1e-9 >= period && playing_) {
        elapsed_ -= period;
        const ClipSheet::Range& range = *playingRange_;
        if (next < range.last) {
            ++next;
        } else if (!range.then.empty()) {
            playingRange_ = &clip->sequence(range.then);
            next = playingRange_->first;
        } else if (loop) {
            next = range.first;
        } else {
            playing_ = false;
        }
    }
    // Shown once after the loop, so frames that were skipped over are never cut.
    if (next != frame_) show(next);
}

void BakedClip::show(int frame) {
    // The frame loop never waits for the sheet's decoding thread: the frame shows once the
    // sheet is in, the one before it (or none) until then.
    sheetComing_ = clip->image->decodingOnQueue();
    if (sheetComing_) {
        frame_ = frame;
        return;
    }
    // Cut before frame_ changes: if it throws, frame_ still names the earlier frame.
    Pixels pixels = clip->cut(frame);
    frame_ = frame;
    if (!frameTexture_) {
        frameTexture_ = std::make_shared<Texture>(clip->name, std::move(pixels));
    } else {
        frameTexture_->update(std::move(pixels));
    }
    // Set at each show, so a renderer added after the first frame gets the texture at the next
    // one.
    if (Renderer* renderer = object().get<Renderer>()) renderer->material().setTexture("_MainTex", frameTexture_);
}

void BakedClip::describe(TypeBuilder<BakedClip>& t) {
    t.field("clip", &BakedClip::clip)
        .field("sequence", &BakedClip::sequence)
        .field("loop", &BakedClip::loop)
        .shows("frame", &BakedClip::frame_)
        .shows("playing", &BakedClip::playing_);
}

}  // namespace velmora
