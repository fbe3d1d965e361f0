#pragma once
// UI text as pictures: rich-text colour tags read into coloured runs, words wrapped
// inside the rectangle's width (a word longer than a line broken between characters), lines
// aligned, glyphs drawn with SDL2_ttf. A picture never outgrows one texture: text beyond it
// is cut, and the last line shown ends in "…". Characters the main font lacks (Japanese,
// Chinese, Korean, emoji) are drawn in the first fallback font that has them.
#include <cstddef>
#include <map>
#include <set>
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

// A place between characters: its byte offset into the runs' texts taken together, its
// line, and its x from the picture's left edge.
struct TextStop {
    std::size_t offset = 0;
    int line = 0;
    int x = 0;
};

struct TextOptions {
    bool wrap = true;    // false: lines break at line feeds only (a one-line field)
    bool stops = false;  // fill TextPicture::stops (an input field's caret places)
};

struct TextPicture {
    Pixels pixels;    // one line height per line; colours straight alpha
    int boxLeft = 0;  // where the box's left edge lies: a character wider than the box overhangs it
    Vec2 caret;       // where typing would go on, from the top left, in pixels
    int lineHeight = 0;
    bool cut = false;  // the text went on beyond the picture's bounds
    // With TextOptions::stops: every place between characters, in text order. Where a line
    // wraps, the offset there is the next line's start.
    std::vector<TextStop> stops;
};

// A font file for what the main font lacks, in its regular and bold weight (a collection
// file opens at its first face).
struct FallbackFont {
    std::string regular;
    std::string bold;
};
// Debian's Noto Sans CJK, then Symbola for emoji; files that are missing are skipped.
std::vector<FallbackFont> defaultFallbackFonts();

// The bounds of one text picture: the GL's largest texture side, and a byte budget that
// keeps a long article from taking the memory of hundreds of screens.
struct TextLimits {
    int maxSide = 4096;
    std::size_t maxBytes = std::size_t{32} << 20;
};

// One Fonts serves one thread at a time; several may work side by side.
class Fonts {
public:
    // `dir` holds DejaVuSans.ttf and DejaVuSans-Bold.ttf.
    explicit Fonts(std::string dir, TextLimits limits = {},
                   std::vector<FallbackFont> fallbacks = defaultFallbackFonts());
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Lays out the runs in lines no wider than `width` pixels and draws them; the picture is
    // `width` wide unless one character alone is wider. Only as much of the text is read as
    // the limits let show.
    TextPicture render(const std::vector<TextRun>& runs, int fontSize, bool bold, HAlign align, int width,
                       TextOptions options = {});

private:
    // The main font (index 0) at one size and weight, and once `withFallbacks` the
    // fallbacks that opened: they open only when a text needs them.
    std::vector<_TTF_Font*>& faces(int size, bool bold, bool withFallbacks = false);
    void openFaces(std::vector<_TTF_Font*>& list, int size, bool bold, bool withFallbacks);
    std::string dir_;
    TextLimits limits_;
    std::vector<FallbackFont> fallbacks_;
    std::map<std::pair<int, bool>, std::vector<_TTF_Font*>> faces_;
    std::set<std::pair<int, bool>> fallbacksOpened_;
};

}  // namespace velmora
