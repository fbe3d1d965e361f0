#include "platform/gfx/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/Error.h"

namespace velmora {

namespace {

std::optional<Color> parseHexColor(std::string_view hex) {
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        int value = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const char c = hex[i * 2 + k];
            int digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + digit;
        }
        channels[i] = static_cast<float>(value) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, Color base) {
    std::vector<TextRun> runs;
    std::vector<Color> stack{base};
    std::string current;
    auto flush = [&] {
        if (!current.empty()) runs.push_back({std::move(current), stack.back()});
        current.clear();
    };
    constexpr std::string_view open = "<color=";
    constexpr std::string_view close = "</color>";
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, open.size(), open) == 0) {
            const std::size_t end = text.find('>', i);
            if (end != std::string_view::npos) {
                std::string_view value = text.substr(i + open.size(), end - i - open.size());
                if (value.size() > 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                if (!value.empty() && value.front() == '#') {
                    if (auto color = parseHexColor(value.substr(1))) {
                        flush();
                        stack.push_back(*color);
                        i = end + 1;
                        continue;
                    }
                }
            }
        } else if (stack.size() > 1 && text.compare(i, close.size(), close) == 0) {
            flush();
            stack.pop_back();
            i += close.size();
            continue;
        }
        current += text[i++];
    }
    flush();
    return runs;
}

std::pair<HAlign, VAlign> parseAlignment(std::string_view alignment) {
    auto has = [&](std::string_view word) { return alignment.find(word) != std::string_view::npos; };
    const HAlign h = has("center") || has("centre") ? HAlign::Center : has("right") ? HAlign::Right : HAlign::Left;
    const VAlign fallback = h == HAlign::Center ? VAlign::Middle : VAlign::Top;
    const VAlign v = has("top")      ? VAlign::Top
                     : has("bottom") ? VAlign::Bottom
                     : has("middle") ? VAlign::Middle
                                     : fallback;
    return {h, v};
}

Fonts::Fonts(std::string dir) : dir_(std::move(dir)) {
    // TTF_Init counts its callers; each Fonts quits once.
    if (TTF_Init() != 0) throw Error(std::string("cannot start the font renderer: ") + TTF_GetError());
}

Fonts::~Fonts() {
    for (auto& [key, f] : fonts_) TTF_CloseFont(f);
    fonts_.clear();
    TTF_Quit();
}

TTF_Font* Fonts::font(int size, bool bold) {
    size = std::clamp(size, 4, 400);
    auto& slot = fonts_[{size, bold}];
    if (slot == nullptr) {
        const std::string path = dir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
        slot = TTF_OpenFont(path.c_str(), size);
        if (slot == nullptr) {
            fonts_.erase({size, bold});
            throw Error("cannot open the font " + path + ": " + TTF_GetError());
        }
    }
    return slot;
}

namespace {

struct Piece {
    std::string text;
    Color color;
    int width = 0;
};

// A word with the blanks that follow it; lines break only between words.
struct Word {
    std::vector<Piece> pieces;
    int width = 0;             // with the trailing blanks
    int visibleWidth = 0;      // without them
    bool breakBefore = false;  // a line feed comes before it
};

int measure(TTF_Font* f, const std::string& text) {
    int w = 0, h = 0;
    if (!text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
    return w;
}

void appendCharacter(Word& w, std::string_view character, Color color) {
    if (w.pieces.empty() || !(w.pieces.back().color == color)) w.pieces.push_back({"", color, 0});
    w.pieces.back().text += character;
}

void measureWord(TTF_Font* f, Word& w) {
    std::string all;
    for (Piece& p : w.pieces) {
        p.width = measure(f, p.text);
        all += p.text;
    }
    w.width = measure(f, all);
    w.visibleWidth = measure(f, all.substr(0, all.find_last_not_of(' ') + 1));
}

template <class Visit>
void forEachCharacter(const std::string& text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        visit(std::string_view(text.data() + i, n));
        i += n;
    }
}

std::vector<Word> splitWords(TTF_Font* f, const std::vector<TextRun>& runs) {
    std::vector<Word> words(1);
    bool inBlanks = false;
    for (const TextRun& run : runs) {
        forEachCharacter(run.text, [&](std::string_view c) {
            if (c == "\r") return;
            if (c == "\n") {
                words.emplace_back().breakBefore = true;
                inBlanks = false;
                return;
            }
            const bool blank = c == " " || c == "\t";
            if (!blank && inBlanks) words.emplace_back();
            inBlanks = blank;
            appendCharacter(words.back(), blank ? std::string_view(" ") : c, run.color);
        });
    }
    for (Word& w : words) measureWord(f, w);
    return words;
}

void blend(Pixels& into, const SDL_Surface* glyphs, int left, int top, Color color) {
    const auto* base = static_cast<const std::uint8_t*>(glyphs->pixels);
    const std::uint8_t r = static_cast<std::uint8_t>(std::lround(color.r * 255));
    const std::uint8_t g = static_cast<std::uint8_t>(std::lround(color.g * 255));
    const std::uint8_t b = static_cast<std::uint8_t>(std::lround(color.b * 255));
    for (int y = 0; y < glyphs->h; ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= into.height) continue;
        const auto* row = reinterpret_cast<const std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * glyphs->pitch);
        for (int x = 0; x < glyphs->w; ++x) {
            const int tx = left + x;
            if (tx < 0 || tx >= into.width) continue;
            const float coverage = static_cast<float>(row[x] >> 24) / 255.0f * color.a;
            if (coverage <= 0) continue;
            std::uint8_t* p = &into.rgba[(static_cast<std::size_t>(ty) * into.width + tx) * 4];
            const auto a = static_cast<std::uint8_t>(std::lround(coverage * 255));
            if (a < p[3]) continue;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    }
}

}  // namespace

TextPicture Fonts::render(const std::vector<TextRun>& runs, int fontSize, bool bold, HAlign align, int width) {
    TTF_Font* f = font(fontSize, bold);
    width = std::max(1, width);
    std::vector<std::vector<Word>> lines(1);
    std::vector<int> lineWidths(1, 0);
    for (Word& w : splitWords(f, runs)) {
        const bool fits = lineWidths.back() + w.visibleWidth <= width || lines.back().empty();
        if (w.breakBefore || !fits) {
            lines.emplace_back();
            lineWidths.push_back(0);
        }
        lineWidths.back() += w.width;
        lines.back().push_back(std::move(w));
    }
    std::vector<int> visibleWidths;
    for (const auto& line : lines) {
        int visible = 0, x = 0;
        for (const Word& w : line) {
            visible = x + w.visibleWidth;
            x += w.width;
        }
        visibleWidths.push_back(visible);
    }
    // A word wider than the box stands alone on its line and overhangs the box, as
    // evenly as the alignment allows, rather than being cut.
    const int pictureWidth = std::max(width, *std::max_element(visibleWidths.begin(), visibleWidths.end()));
    TextPicture picture;
    picture.lineHeight = TTF_FontLineSkip(f);
    picture.boxLeft = align == HAlign::Left     ? 0
                      : align == HAlign::Center ? (pictureWidth - width) / 2
                                                : pictureWidth - width;
    width = pictureWidth;
    picture.pixels.width = width;
    picture.pixels.height = picture.lineHeight * static_cast<int>(lines.size());
    picture.pixels.rgba.assign(static_cast<std::size_t>(picture.pixels.width) * picture.pixels.height * 4, 0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const int visible = visibleWidths[l];
        int pen = align == HAlign::Left ? 0 : align == HAlign::Center ? (width - visible) / 2 : width - visible;
        const int top = static_cast<int>(l) * picture.lineHeight;
        for (const Word& w : lines[l]) {
            for (const Piece& p : w.pieces) {
                if (p.text.find_first_not_of(' ') != std::string::npos) {
                    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, p.text.c_str(), SDL_Color{255, 255, 255, 255});
                    if (glyphs != nullptr) {
                        blend(picture.pixels, glyphs, pen, top, p.color);
                        SDL_FreeSurface(glyphs);
                    }
                }
                pen += p.width;
            }
        }
        picture.caret = {static_cast<float>(pen), static_cast<float>(top)};
    }
    return picture;
}

}  // namespace velmora
