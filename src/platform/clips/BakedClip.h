#pragma once
// Baked 2D animation: a sprite sheet (PNG) and a small JSON file that cuts it into
// frames and groups the frames into named sequences:
//
//   {"image": "torvin.png", "fps": 12,
//    "frames": [[x, y, width, height], ...],
//    "sequences": [{"name": "intro", "first": 0, "last": 11, "then": "idle"}, ...]}
//
// "image" is relative to the JSON file; without "sequences" all frames form one. A clip
// plays its current sequence and shows the frame it stands on through its object's
// renderer, as that renderer's main texture. A sequence with "then" plays on into that
// sequence after its last frame; jumps still land in the current sequence, so a card's
// intro plays again at each find.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"

namespace velmora {

struct ClipSheet {
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    struct Range {
        std::string name;
        int first = 0, last = 0;
        std::string then;  // the sequence that follows the last frame; empty: loop or stop
    };
    std::string name;  // the JSON file's path, as scenes write it
    TexturePtr image;
    double fps = 12;
    std::vector<Rect> frames;
    std::vector<Range> sequences;

    // Parses the JSON text; `imageFor` turns the "image" entry into the sheet's picture.
    static ClipSheet parse(const std::string& name, const std::string& text,
                           const std::function<TexturePtr(const std::string&)>& imageFor);
    [[nodiscard]] const Range& sequence(const std::string& sequenceName) const;
    // Frame `index` cut out of the sheet.
    [[nodiscard]] Pixels cut(int index) const;
};
using ClipSheetPtr = std::shared_ptr<const ClipSheet>;

// Scenes name a clip by its JSON file under the data folder; a bad file stops the load.
template <>
struct FieldCodec<ClipSheetPtr> {
    static ClipSheetPtr read(const nlohmann::json& value, FieldContext& context);
    static std::string print(const ClipSheetPtr& value) { return value ? value->name : "none"; }
    static std::string schema() {
        return R"({"type": ["string", "null"], "description": "baked 2D clip (JSON frame list) under the data folder"})";
    }
    static SceneObject* objectAt(const ClipSheetPtr&, std::size_t) { return nullptr; }
};

class BakedClip : public Component {
public:
    ClipSheetPtr clip;
    std::string sequence;  // empty: the clip's first sequence
    bool loop = true;      // at the sequence's last frame: back to its first, or stop

    // Frame N is an index into the sheet, clamped into the current sequence.
    void goToFrameAndPlay(int frame);
    void goToFrameAndStop(int frame);

    [[nodiscard]] int frame() const { return frame_; }
    [[nodiscard]] bool playing() const { return playing_; }
    // The picture of the current frame (null before the first jump).
    [[nodiscard]] const TexturePtr& frameTexture() const { return frameTexture_; }

    static void describe(TypeBuilder<BakedClip>& t);

protected:
    void onFrame() override;

private:
    void goTo(int frame, bool play);
    void show(int frame);

    int frame_ = 0;
    bool playing_ = false;
    const ClipSheet::Range* playingRange_ = nullptr;  // the current sequence, or one it led to
    double elapsed_ = 0;                              // time spent on the current frame
    std::uint64_t jumpFrame_ = 0;
    TexturePtr frameTexture_;
    // frame_ is shown once the sheet's decoding thread is done with it
    bool sheetComing_ = false;
};

}  // namespace velmora
