#pragma once
// The UI widgets whose state the app reads and writes; the window draws them.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"
#include "platform/ui/InputField.h"

namespace velmora {

// A drawing surface for UI; a disabled canvas hides its widgets and takes no presses.
// A world canvas is drawn in the AR view at its object's pose instead of on the screen.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    bool worldSpace = false;

    static void describe(TypeBuilder<Canvas>& t);
};

// UI text; rich-text colour tags (<color=#rrggbbaa>...</color>) stay in the string.
class Text : public Component {
public:
    std::string text;
    int fontSize = 40;
    Color color{0.1f, 0.1f, 0.1f, 1};
    std::string alignment = "left";  // left | center | right
    bool bold = false;

    static void describe(TypeBuilder<Text>& t);
};

// A picture (or, without one, a plain rectangle) tinted by a colour.
class RawImage : public Component {
public:
    TexturePtr texture;
    Color color{1, 1, 1, 1};

    static void describe(TypeBuilder<RawImage>& t);
};

// Rounds the corners of the picture or plain rectangle (RawImage) on its object, with
// smooth edges; `radius` in canvas units, at most half the shorter side.
class RoundedCorners : public Component {
public:
    float radius = 24;

    static void describe(TypeBuilder<RoundedCorners>& t) { t.field("radius", &RoundedCorners::radius); }
};

// Where a screen canvas shows the AR view: the found targets are drawn inside this object's
// rectangle (clipped to it, in a perspective of its own shape) when it is drawn, and
// nowhere else while it is.
class ArView : public Component {
public:
    static void describe(TypeBuilder<ArView>&) {}
};

// The canvas this object is drawn on: the nearest Canvas on it or above it.
Canvas* canvasOf(const SceneObject& object);

}  // namespace velmora
