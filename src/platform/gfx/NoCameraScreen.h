#pragma once
// The AR view without a camera: the printed pieces a visitor can preview by hand, and where
// the "No camera found" screen puts them. A heading at the top, a stage in the middle where
// the chosen piece shows as if it lay under the phone, and a drawer of thumbnails at the
// bottom; the drawer and the stage never overlap, so the preview is never covered.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Texture.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

class Scene;
class ImageTarget;
class ArPass;
class UiPass;
struct UiTransform;

// A printed piece in the drawer.
struct TargetEntry {
    std::string name;   // the target's name in the scene
    std::string title;  // what visitors read
    std::string image;  // its reference picture, under the data folder
    bool found = false;
};

// The scene's image targets, one per target name, in scene order.
[[nodiscard]] std::vector<const ImageTarget*> distinctTargets(const Scene& scene);

// The scene's printed pieces with their titles; a target without a title shows its name.
using TitleOf = std::function<std::string(const std::string& targetName)>;
[[nodiscard]] std::vector<TargetEntry> printedPieces(const Scene& scene, const TitleOf& titleOf);

// Where everything of the screen lies, in framebuffer pixels (origin bottom left).
struct NoCameraLayout {
    struct Cell {
        Rect area;   // the whole cell: what takes the pointer
        Rect thumb;  // the thumbnail's frame
        Rect badge;  // the key that picks it (pieces 1-9)
        Rect title;
    };
    Rect heading, subline;
    Rect stage;  // where the preview is drawn
    Rect drawer, drawerTitle, drawerHint;
    std::vector<Cell> cells;
};
[[nodiscard]] NoCameraLayout layoutNoCamera(float width, float height, std::size_t pieces);

// Draws the screen over the AR pass, and the hint to point the camera at a print. Owns the
// drawer's thumbnails.
class NoCameraScreen {
public:
    NoCameraScreen(UiPass& ui, ArPass& ar, int width, int height, bool keys);

    // The background the screen is drawn on.
    [[nodiscard]] static Color ground();
    void draw(const Scene& scene, const std::vector<TargetEntry>& pieces, const UiTransform& screen);
    // With a camera and nothing tracked: what to do, low on the screen.
    void pointHint(const UiTransform& screen);

private:
    void drawer(const NoCameraLayout& l, const std::vector<TargetEntry>& pieces, const UiTransform& screen);
    const TexturePtr& thumbnailOf(const std::string& image);

    UiPass& ui_;
    ArPass& ar_;
    int width_, height_;
    bool keys_;
    std::map<std::string, TexturePtr, std::less<>> thumbnails_;
};

}  // namespace velmora
