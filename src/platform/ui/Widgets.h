#pragma once
// The UI widgets whose state the app reads and writes; the window draws them.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"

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

class InputField : public Component {
public:
    std::string text;
    std::string placeholder;
    int characterLimit = 0;  // 0: no limit
    bool multiline = false;
    // Outlined as missing (the form found it so); editing the field clears it.
    bool missing = false;

    // Typed text arrives here (UTF-8); the limit counts characters, not bytes.
    void insert(std::string_view typed);
    void backspace();

    static void describe(TypeBuilder<InputField>& t);
};

// A picture (or, without one, a plain rectangle) tinted by a colour.
class RawImage : public Component {
public:
    TexturePtr texture;
    Color color{1, 1, 1, 1};

    static void describe(TypeBuilder<RawImage>& t);
};

// The canvas this object is drawn on: the nearest Canvas on it or above it.
Canvas* canvasOf(const SceneObject& object);

}  // namespace velmora
