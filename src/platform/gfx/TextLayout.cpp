#include "platform/gfx/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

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

// FreeType's library, which SDL_ttf shares between all fonts, takes faces in and out
// unguarded: a worker's Fonts and the main thread's may not do that at once.
std::mutex& facesLock() {
    static std::mutex lock;
    return lock;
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
    // The longest value a tag can hold ("#RRGGBBAA" in quotes): the '>' is looked for no
    // further, so text full of unclosed tags costs no more than any other.
    constexpr std::size_t longestValue = 11;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, open.size(), open) == 0) {
            const std::size_t end = text.substr(0, i + open.size() + longestValue + 1).find('>', i);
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

std::vector<FallbackFont> defaultFallbackFonts() {
    return {{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
             "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"},
            {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
             "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"}};
}

Fonts::Fonts(std::string dir, TextLimits limits, std::vector<FallbackFont> fallbacks)
    : dir_(std::move(dir)), limits_(limits), fallbacks_(std::move(fallbacks)) {
    // TTF_Init counts its callers; each Fonts quits once.
    std::lock_guard lock(facesLock());
    if (TTF_Init() != 0) throw Error(std::string("cannot start the font renderer: ") + TTF_GetError());
}

Fonts::~Fonts() {
    std::lock_guard lock(facesLock());
    for (auto& [key, list] : faces_) {
        for (TTF_Font* f : list) TTF_CloseFont(f);
    }
    faces_.clear();
    TTF_Quit();
}

std::vector<TTF_Font*>& Fonts::faces(int size, bool bold, bool withFallbacks) {
    size = std::clamp(size, 4, 400);
    auto& list = faces_[{size, bold}];
    if (list.empty() || (withFallbacks && !fallbacksOpened_.contains({size, bold}))) {
        std::lock_guard lock(facesLock());
        openFaces(list, size, bold, withFallbacks);
    }
    return list;
}

void Fonts::openFaces(std::vector<_TTF_Font*>& list, int size, bool bold, bool withFallbacks) {
    if (list.empty()) {
        const std::string path = dir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
        TTF_Font* main = TTF_OpenFont(path.c_str(), size);
        if (main == nullptr) {
            faces_.erase({size, bold});
            throw Error("cannot open the font " + path + ": " + TTF_GetError());
        }
        list.push_back(main);
    }
    if (withFallbacks && fallbacksOpened_.insert({size, bold}).second) {
        // A machine without a fallback still draws everything else.
        for (const FallbackFont& fallback : fallbacks_) {
            if (TTF_Font* f = TTF_OpenFontIndex((bold ? fallback.bold : fallback.regular).c_str(), size, 0)) {
                list.push_back(f);
            }
        }
    }
}

namespace {

constexpr std::size_t kNotInText = static_cast<std::size_t>(-1);

// Characters of one colour and one font, contiguous in the text.
struct Piece {
    std::string text;
    Color color;
    int width = 0;
    TTF_Font* font = nullptr;
    std::size_t source = kNotInText;  // the offset of its first byte in the text
};

// A word with the blanks that follow it; lines break between words, and inside a word only
// when it is longer than a whole line.
struct Word {
    std::vector<Piece> pieces;
    int width = 0;             // with the trailing blanks
    int visibleWidth = 0;      // without them
    bool breakBefore = false;  // a line feed comes before it
    bool continues = false;    // the rest of the word before it, cut off while reading
    std::size_t source = 0;    // where it begins in the text
};

// Reading a word stops after this many bytes and goes on in the next one, so an unbroken
// megabyte is measured and shaped in slices rather than at once.
constexpr std::size_t kWordSliceBytes = 1024;

int measure(TTF_Font* f, const std::string& text) {
    int w = 0, h = 0;
    if (!text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
    return w;
}

void measureWord(Word& w) {
    w.width = 0;
    for (Piece& p : w.pieces) {
        p.width = measure(p.font, p.text);
        w.width += p.width;
    }
    w.visibleWidth = w.width;
    for (auto p = w.pieces.rbegin(); p != w.pieces.rend(); ++p) {
        const std::size_t end = p->text.find_last_not_of(' ');
        if (end == std::string::npos) {
            w.visibleWidth -= p->width;
            continue;
        }
        w.visibleWidth -= p->width - measure(p->font, p->text.substr(0, end + 1));
        break;
    }
}

char32_t codePoint(std::string_view c) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(c[i])); };
    switch (c.size()) {
        case 2:
            return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3:
            return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        case 4:
            return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        default:
            return byte(0);
    }
}

// The runs' words one at a time, measured, so a long text is read only as far as it is laid out.
class WordReader {
public:
    // `openFallbacks` adds the fallback faces to `faces` the first time a character needs them.
    WordReader(std::vector<TTF_Font*>& faces, std::function<void()> openFallbacks, const std::vector<TextRun>& runs)
        : faces_(faces), openFallbacks_(std::move(openFallbacks)), runs_(runs) {}

    std::optional<Word> next() {
        Word w;
        w.source = base_ + at_;
        w.breakBefore = std::exchange(breakPending_, false);
        w.continues = std::exchange(continuesPending_, false);
        std::size_t bytes = 0;
        bool inBlanks = false;
        for (; run_ < runs_.size(); base_ += runs_[run_].text.size(), ++run_, at_ = 0) {
            const TextRun& run = runs_[run_];
            while (at_ < run.text.size()) {
                const std::size_t n =
                    std::min(utf8Length(static_cast<unsigned char>(run.text[at_])), run.text.size() - at_);
                const std::string_view c(run.text.data() + at_, n);
                if (c == "\r") {
                    at_ += n;
                    continue;
                }
                const bool blank = c == " " || c == "\t";
                if (c == "\n") {
                    at_ += n;
                    breakPending_ = true;
                    return finish(std::move(w));
                }
                if (!blank && inBlanks) return finish(std::move(w));
                if (!blank && bytes >= kWordSliceBytes) {
                    continuesPending_ = true;
                    return finish(std::move(w));
                }
                append(w, blank ? std::string_view(" ") : c, run.color, blank ? faces_.front() : faceFor(c),
                       base_ + at_);
                at_ += n;
                inBlanks = blank;
                bytes += n;
            }
        }
        if (w.pieces.empty() && !w.breakBefore && !first_) return std::nullopt;
        return finish(std::move(w));
    }

private:
    // The first face that has the character, else the main one (which draws a box).
    [[nodiscard]] TTF_Font* faceFor(std::string_view character) {
        const char32_t c = codePoint(character);
        if (TTF_GlyphIsProvided32(faces_.front(), c)) return faces_.front();
        if (openFallbacks_) std::exchange(openFallbacks_, nullptr)();
        for (TTF_Font* f : faces_) {
            if (TTF_GlyphIsProvided32(f, c)) return f;
        }
        return faces_.front();
    }
    static void append(Word& w, std::string_view character, Color color, TTF_Font* font, std::size_t source) {
        const Piece* last = w.pieces.empty() ? nullptr : &w.pieces.back();
        if (last == nullptr || !(last->color == color) || last->font != font ||
            last->source + last->text.size() != source) {
            w.pieces.push_back({"", color, 0, font, source});
        }
        w.pieces.back().text += character;
    }
    Word finish(Word w) {
        first_ = false;
        measureWord(w);
        return w;
    }

    std::vector<TTF_Font*>& faces_;
    std::function<void()> openFallbacks_;
    const std::vector<TextRun>& runs_;
    std::size_t run_ = 0, at_ = 0;
    std::size_t base_ = 0;  // the offset of the current run's first byte
    bool breakPending_ = false, continuesPending_ = false;
    bool first_ = true;  // even an empty text has its one, empty, word
};

// How many bytes of `text` from its start fit in `room` pixels: whole characters, at least one.
std::size_t fittingBytes(TTF_Font* f, const std::string& text, int room) {
    int extent = 0, count = 0;
    TTF_MeasureUTF8(f, text.c_str(), std::max(1, room), &extent, &count);
    std::size_t bytes = 0;
    for (int i = 0; i < std::max(1, count) && bytes < text.size(); ++i) {
        bytes += std::min(utf8Length(static_cast<unsigned char>(text[bytes])), text.size() - bytes);
    }
    return bytes;
}

// Splits off the longest head of `w` that fits in `room` pixels, at least one character;
// `w` keeps the rest.
Word takeHead(Word& w, int room, bool lineEmpty) {
    Word head;
    head.source = w.source;
    head.breakBefore = w.breakBefore;
    w.breakBefore = false;
    int used = 0;
    while (!w.pieces.empty()) {
        Piece& p = w.pieces.front();
        const int width = measure(p.font, p.text);
        if (used + width <= room) {
            used += width;
            head.pieces.push_back(std::move(p));
            w.pieces.erase(w.pieces.begin());
            continue;
        }
        if (room - used <= 0 && !(lineEmpty && head.pieces.empty())) break;
        const std::size_t bytes = fittingBytes(p.font, p.text, room - used);
        if (measure(p.font, p.text.substr(0, bytes)) > room - used && !(lineEmpty && head.pieces.empty())) break;
        head.pieces.push_back({p.text.substr(0, bytes), p.color, 0, p.font, p.source});
        p.text.erase(0, bytes);
        if (p.source != kNotInText) p.source += bytes;
        break;
    }
    if (!w.pieces.empty()) w.source = w.pieces.front().source;
    measureWord(head);
    measureWord(w);
    w.continues = true;
    return head;
}

struct Line {
    std::vector<Word> words;
    int width = 0;    // with the last word's trailing blanks
    int visible = 0;  // without them
    void add(Word w) {
        visible = width + w.visibleWidth;
        width += w.width;
        words.push_back(std::move(w));
    }
    void rebuild() {
        std::vector<Word> kept = std::move(words);
        *this = {};
        for (Word& w : kept) add(std::move(w));
    }
};

// Cuts the line's end until "…" fits after it within `room`, and puts it there.
void endWithEllipsis(TTF_Font* f, Line& line, int room) {
    static const std::string kEllipsis = "\xE2\x80\xA6";
    Word mark;
    mark.pieces.push_back({kEllipsis, Color{}, 0, f, kNotInText});
    measureWord(mark);
    Color color{};
    while (!line.words.empty() && line.visible + mark.width > room) {
        Word last = std::move(line.words.back());
        line.words.pop_back();
        line.rebuild();
        if (!last.pieces.empty()) color = last.pieces.back().color;
        Word head = takeHead(last, room - line.width - mark.width, false);
        if (!head.pieces.empty()) {
            line.add(std::move(head));
            break;
        }
    }
    if (!line.words.empty() && !line.words.back().pieces.empty()) {
        Piece& end = line.words.back().pieces.back();
        color = end.color;
        end.text.erase(end.text.find_last_not_of(' ') + 1);  // "word…", not "word …"
        measureWord(line.words.back());
        line.rebuild();
    }
    mark.pieces.back().color = color;
    line.add(std::move(mark));
}

// The line's start wins over the end of the line before, where a line wraps.
void addStop(std::vector<TextStop>& stops, TextStop stop) {
    if (!stops.empty() && stops.back().offset == stop.offset) {
        if (stops.back().line < stop.line) stops.back() = stop;
        return;
    }
    stops.push_back(stop);
}

// After each character of the piece.
void addStops(std::vector<TextStop>& stops, const Piece& p, int line, int pen) {
    for (std::size_t i = 0; i < p.text.size();) {
        i += std::min(utf8Length(static_cast<unsigned char>(p.text[i])), p.text.size() - i);
        addStop(stops, {p.source + i, line, pen + measure(p.font, p.text.substr(0, i))});
    }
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

TextPicture Fonts::render(const std::vector<TextRun>& runs, int fontSize, bool bold, HAlign align, int width,
                          TextOptions options) {
    std::vector<TTF_Font*>& fonts = faces(fontSize, bold);
    TTF_Font* f = fonts.front();
    width = std::clamp(width, 1, limits_.maxSide);
    const int lineHeight = std::max(1, TTF_FontLineSkip(f));
    // The picture must fit one texture and the byte budget: lines beyond are not laid out.
    const long long rows = std::min<long long>(
        limits_.maxSide, static_cast<long long>(limits_.maxBytes / (4 * static_cast<std::size_t>(width))));
    const std::size_t maxLines = static_cast<std::size_t>(std::max<long long>(1, rows / lineHeight));
    std::vector<Line> lines(1);
    bool cut = false;
    WordReader reader(
        fonts, [this, fontSize, bold] { faces(fontSize, bold, true); }, runs);
    while (auto next = reader.next()) {
        Word w = std::move(*next);
        for (;;) {
            Line& line = lines.back();
            const bool fits = !options.wrap || line.width + w.visibleWidth <= width;
            // A word that does not fit moves to the next line, unless it goes on a word cut
            // while reading: that one is long, and is broken where the line ends.
            if (w.breakBefore || (!fits && !line.words.empty() && !w.continues)) {
                if (lines.size() == maxLines) {
                    cut = true;
                    break;
                }
                lines.emplace_back();
                w.breakBefore = false;
                continue;
            }
            if (fits) {
                line.add(std::move(w));
                break;
            }
            // Longer than the room left: as much as fits here, the rest on the next line.
            Word head = takeHead(w, width - line.width, line.words.empty());
            if (!head.pieces.empty()) line.add(std::move(head));
            if (w.pieces.empty()) break;
            if (lines.size() == maxLines) {
                cut = true;
                break;
            }
            lines.emplace_back();
        }
        if (cut) break;
    }
    if (cut) endWithEllipsis(f, lines.back(), width);
    int widest = 1;
    for (const Line& line : lines) widest = std::max(widest, line.visible);
    // A box narrower than one character: that character overhangs the box, as evenly as the
    // alignment allows.
    const int pictureWidth = std::min(limits_.maxSide, std::max(width, widest));
    TextPicture picture;
    picture.lineHeight = lineHeight;
    picture.cut = cut;
    picture.boxLeft = align == HAlign::Left     ? 0
                      : align == HAlign::Center ? (pictureWidth - width) / 2
                                                : pictureWidth - width;
    picture.pixels.width = pictureWidth;
    picture.pixels.height = lineHeight * static_cast<int>(lines.size());
    picture.pixels.rgba.assign(static_cast<std::size_t>(picture.pixels.width) * picture.pixels.height * 4, 0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const int visible = lines[l].visible;
        int pen = align == HAlign::Left     ? 0
                  : align == HAlign::Center ? (pictureWidth - visible) / 2
                                            : pictureWidth - visible;
        const int top = static_cast<int>(l) * lineHeight;
        if (options.stops && !lines[l].words.empty())
            addStop(picture.stops, {lines[l].words.front().source, int(l), pen});
        for (const Word& w : lines[l].words) {
            for (const Piece& p : w.pieces) {
                if (options.stops && p.source != kNotInText) addStops(picture.stops, p, static_cast<int>(l), pen);
                if (p.text.find_first_not_of(' ') != std::string::npos) {
                    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(p.font, p.text.c_str(), SDL_Color{255, 255, 255, 255});
                    if (glyphs != nullptr) {
                        // Faces differ in ascent: every piece sits on the main font's baseline.
                        const int raise = TTF_FontAscent(f) - TTF_FontAscent(p.font);
                        blend(picture.pixels, glyphs, pen, top + raise, p.color);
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
