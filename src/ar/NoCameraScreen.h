#pragma once
// The AR view while no target is found, over the objects of scenes/ar/no-camera.json: the
// screen the visitor sees without a camera picture (Screen: a heading, a stage where the
// chosen printed piece shows as if it lay under the phone, and a drawer of the scene's
// pieces, each a button; the drawer and the stage never overlap, so the preview is never
// covered), and with a camera, while nothing is found, the hint to point it at a print.
// When the visitor turned the camera off, the screen says so, how to allow it, and offers
// Try again beside the drawer, which asks for the camera again.
// A piece's button previews it through hand tracking, one at a time: choosing another loses
// the one shown, choosing the shown one again loses it. The drawer is laid out for the
// scene's pieces when the screen first shows.
#include <map>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

class ImageTarget;
class HandTracking;

// Where everything of the screen lies, in canvas units (origin bottom left).
struct NoCameraLayout {
    struct Cell {
        Rect area;   // the whole cell: the piece's button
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

class NoCameraScreen : public Component {
public:
    // What it shows.
    enum class Shown { Nothing, NoCamera, CameraOff, PointHint };

    SceneObject* Screen = nullptr;     // without a camera
    SceneObject* PointHint = nullptr;  // with a camera, while nothing is found
    // Parts of the screen it lays out or fills in; all beneath Screen.
    SceneObject* Heading = nullptr;
    SceneObject* Subline = nullptr;  // the chosen piece's title, or chooseText
    SceneObject* Stage = nullptr;    // the AR view (ArView)
    SceneObject* StageHint = nullptr;
    SceneObject* Drawer = nullptr;
    SceneObject* Handle = nullptr;
    SceneObject* DrawerTitle = nullptr;
    SceneObject* DrawerHint = nullptr;  // keysHint or tapHint
    SceneObject* Pieces = nullptr;      // where the pieces' buttons go
    SceneObject* TryAgain = nullptr;    // in DrawerHint's place while the camera is off
    std::string cameraOffText;          // Heading's, while the camera is off
    std::string cameraOffHint;          // Subline's then, until a piece is chosen
    std::string chooseText;
    std::string keysHint;  // with keys to press
    std::string tapHint;   // on a phone
    // How a piece looks: its frame, the frame's highlight while shown, its key's badge and
    // digit (plain and while shown), its title.
    Color cardColor{1, 1, 1, 1};
    Color highlightColor{1, 1, 1, 1};
    Color badgeColor{0, 0, 0, 1};
    Color badgeShownColor{1, 1, 1, 1};
    Color digitColor{1, 1, 1, 1};
    Color digitShownColor{0, 0, 0, 1};
    Color titleColor{0, 0, 0, 1};

    [[nodiscard]] Shown shown() const { return shown_; }
    // Previews the scene's piece at `index` (a piece's button), or loses it when shown.
    void ShowPiece(int index);
    // Bound to TryAgain.
    void AskForCamera();

    static void describe(TypeBuilder<NoCameraScreen>& t);

protected:
    void onStart() override;
    void onFrame() override;

private:
    struct Piece {
        const ImageTarget* target;
        SceneObject* highlight;
        SceneObject* badge;
        SceneObject* digit;
    };

    [[nodiscard]] Shown wanted() const;
    void show(Shown shown);
    void layOut();
    void addPiece(const ImageTarget& target, std::size_t index, const NoCameraLayout::Cell& cell, bool keys);
    void refresh();
    [[nodiscard]] float printAspect(const std::string& image);

    HandTracking* hands_ = nullptr;
    Shown shown_ = Shown::Nothing;
    std::string noCameraText_;  // Heading's own
    bool laidOut_ = false;
    std::vector<Piece> pieces_;
    std::map<std::string, float, std::less<>> aspects_;
};

}  // namespace velmora
