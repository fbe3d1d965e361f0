#pragma once
// UI text as pictures: rich-text colour tags read into coloured runs, words wrapped
// inside the rectangle's width (a word longer than a line broken between characters), lines
// aligned, glyphs drawn with SDL2_ttf. A picture never outgrows one texture: text beyond it
// is cut, and the last line shown ends in "…".
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"

struct _TTF_Font;

namespace velmora {

struct TextRun {
    std::string text;
    Color color;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits `<color=#rrggbb[aa]>...</color>` markup (nestable) into runs of one colour each;
// `base` colours text outside any tag. Anything that is not a well-formed colour tag
// stays as text.
std::vector<TextRun> parseRichText(std::string_view text, Color base);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
// "left", "center", "right", optionally with "top", "middle" or "bottom" ("top left").
// Without a vertical word, centred text sits in the middle (labels) and left or right
// aligned text at the top (paragraphs).
std::pair<HAlign, VAlign> parseAlignment(std::string_view alignment);

struct TextPicture {
    Pixels pixels;    // one line height per line; colours straight alpha
    int boxLeft = 0;  // where the box's left edge lies: a character wider than the box overhangs it
    Vec2 caret;       // where typing would go on, from the top left, in pixels
    int lineHeight = 0;
    bool cut = false;  // the text went on beyond the picture's bounds
};

// The bounds of one text picture: the GL's largest texture side, and a byte budget that
// keeps a long article from taking the memory of hundreds of screens.
struct TextLimits {
    int maxSide = 4096;
    std::size_t maxBytes = std::size_t{32} << 20;
};

class Fonts {
public:
    // `dir` holds DejaVuSans.ttf and DejaVuSans-Bold.ttf.
    explicit Fonts(std::string dir, TextLimits limits = {});
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Lays out the runs in lines no wider than `width` pixels and draws them; the picture is
    // `width` wide unless one character alone is wider. Only as much of the text is read as
    // the limits let show.
    TextPicture render(const std::vector<TextRun>& runs, int fontSize, bool bold, HAlign align, int width);

private:
    _TTF_Font* font(int size, bool bold);
    std::string dir_;
    TextLimits limits_;
    std::map<std::pair<int, bool>, _TTF_Font*> fonts_;
};

}  // namespace velmora
