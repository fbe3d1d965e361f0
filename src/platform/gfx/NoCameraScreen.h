#pragma once
// The AR view without a camera: the printed pieces a visitor can preview by hand, and where
// the "No camera found" screen puts them. A heading at the top, a stage in the middle where
// the chosen piece shows as if it lay under the phone, and a drawer of thumbnails at the
// bottom; the drawer and the stage never overlap, so the preview is never covered.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/RectTransform.h"

namespace velmora {

class Scene;
class ImageTarget;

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

}  // namespace velmora
