#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "fixtures/GfxFixture.h"
#include "platform/core/Error.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Meshes.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/gfx/TextLayout.h"

using namespace velmora;
using ::testing::ElementsAre;

namespace {
const Color kBase{0.1f, 0.1f, 0.1f, 1};
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 128 / 255.0f, 0, 1};
}  // namespace

TEST(RichText, ColourTagsBecomeRunsAndAnythingElseStaysText) {
    EXPECT_THAT(parseRichText("<color=#ff0000ff>Name is missing!</color>", kBase),
                ElementsAre(TextRun{"Name is missing!", kRed}));
    EXPECT_THAT(parseRichText("a <color=#ff0000>b <color=#008000ff>c</color> d</color> e", kBase),
                ElementsAre(TextRun{"a ", kBase}, TextRun{"b ", kRed}, TextRun{"c", kGreen}, TextRun{" d", kRed},
                            TextRun{" e", kBase}));
    // Not colour tags: shown as written.
    EXPECT_THAT(parseRichText("<color=#zz0000ff>x</color> 1 < 2 <b>", kBase),
                ElementsAre(TextRun{"<color=#zz0000ff>x</color> 1 < 2 <b>", kBase}));
    // An unclosed tag colours the rest.
    EXPECT_THAT(parseRichText("<color=#ff0000ff>rest", kBase), ElementsAre(TextRun{"rest", kRed}));
}

TEST(Alignment, ReadsHorizontalAndOptionalVerticalWords) {
    EXPECT_EQ(parseAlignment("left"), std::make_pair(HAlign::Left, VAlign::Top));
    EXPECT_EQ(parseAlignment("middle right"), std::make_pair(HAlign::Right, VAlign::Middle));
    EXPECT_EQ(parseAlignment("center"), std::make_pair(HAlign::Center, VAlign::Middle));
    EXPECT_EQ(parseAlignment("top right"), std::make_pair(HAlign::Right, VAlign::Top));
    EXPECT_EQ(parseAlignment("bottom center"), std::make_pair(HAlign::Center, VAlign::Bottom));
}

TEST(VideoDriver, EnvironmentChoosesTheDriver) {
    EXPECT_EQ(chooseVideoDriver("x11", nullptr, nullptr), "x11");
    EXPECT_EQ(chooseVideoDriver("offscreen", ":0", nullptr), "offscreen");
    EXPECT_EQ(chooseVideoDriver(nullptr, ":0", nullptr), "");
    EXPECT_EQ(chooseVideoDriver("", nullptr, "wayland-0"), "");
    EXPECT_EQ(chooseVideoDriver(nullptr, "", ""), "offscreen");
}

namespace {

// Rows of the picture that hold any ink.
int inkedLines(const TextPicture& p) {
    int lines = 0;
    for (int line = 0; line * p.lineHeight < p.pixels.height; ++line) {
        bool ink = false;
        for (int y = line * p.lineHeight; y < (line + 1) * p.lineHeight && !ink; ++y) {
            for (int x = 0; x < p.pixels.width && !ink; ++x) ink = p.pixels.rgba[(y * p.pixels.width + x) * 4 + 3] > 0;
        }
        lines += ink;
    }
    return lines;
}

}  // namespace

TEST(TextPictures, WrapAtWordsInsideTheWidthAndKeepLineFeeds) {
    Fonts fonts(RendererOptions{}.fontDir);
    const std::vector<TextRun> words{{"Latest news from the studio", kBase}};
    const TextPicture wide = fonts.render(words, 40, false, HAlign::Left, 2000);
    const TextPicture narrow = fonts.render(words, 40, false, HAlign::Left, 300);
    EXPECT_EQ(wide.pixels.height, wide.lineHeight);
    EXPECT_EQ(narrow.pixels.width, 300);
    EXPECT_EQ(narrow.boxLeft, 0);
    EXPECT_GE(narrow.pixels.height / narrow.lineHeight, 2);
    EXPECT_EQ(inkedLines(narrow), narrow.pixels.height / narrow.lineHeight);
    // A word longer than the line is broken between characters, never wider than the box.
    const TextPicture wideWord = fonts.render({{"Facebook Mail", kBase}}, 40, false, HAlign::Center, 100);
    EXPECT_EQ(wideWord.pixels.width, 100);
    EXPECT_EQ(wideWord.boxLeft, 0);
    EXPECT_GE(wideWord.pixels.height / wideWord.lineHeight, 3);
    EXPECT_EQ(inkedLines(wideWord), wideWord.pixels.height / wideWord.lineHeight);
    const TextPicture feeds = fonts.render({{"a\n\nb", kBase}}, 40, false, HAlign::Left, 400);
    EXPECT_EQ(feeds.pixels.height, 3 * feeds.lineHeight);
    EXPECT_EQ(inkedLines(feeds), 2);
    // The caret follows the last character, on the last line.
    EXPECT_GT(feeds.caret.x, 0);
    EXPECT_EQ(feeds.caret.y, 2.0f * feeds.lineHeight);
}

// Content no one wrote for a phone: each picture stays within one texture and the byte
// budget, is cut with an ellipsis when the text goes on, and has ink on every line it keeps.
TEST(TextPictures, NastyTextStaysWithinOneTextureAndEndsInAnEllipsisWhenCut) {
    const TextLimits limits{2048, std::size_t{4} << 20};
    Fonts fonts(RendererOptions{}.fontDir, limits);
    std::string words;
    while (words.size() < (std::size_t{2} << 20)) words += "ordinary words of a long article, ";
    struct Case {
        const char* what;
        std::string text;
        int width;
        bool cut;
    };
    const Case cases[] = {
        {"a million-character word", std::string(1'000'000, 'W'), 600, true},
        {"two megabytes of words", words, 900, true},
        {"a hundred thousand line feeds", std::string(100'000, '\n') + "end", 600, true},
        {"a box wider than a texture", "short", 100'000, false},
        {"a word of wide characters", std::string(300, 'M') + "\xC3\xA9\xE2\x82\xAC", 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextPicture p = fonts.render({{c.text, kBase}}, 36, false, HAlign::Left, c.width);
        EXPECT_LE(p.pixels.width, limits.maxSide);
        EXPECT_LE(p.pixels.height, limits.maxSide);
        EXPECT_LE(p.pixels.rgba.size(), limits.maxBytes);
        EXPECT_EQ(p.cut, c.cut);
        const int lines = p.pixels.height / p.lineHeight;
        if (c.text.front() != '\n') {
            EXPECT_EQ(inkedLines(p), lines);
        }
        // The caret stands after the last character kept: the ellipsis when cut.
        EXPECT_EQ(p.caret.y, static_cast<float>((lines - 1) * p.lineHeight));
        EXPECT_GT(p.caret.x, 0);
    }
}

// What the main font lacks comes from the fallbacks: Japanese in full-width characters, an
// emoji in ink rather than the empty box; every place between characters is a stop.
TEST(TextPictures, CharactersTheMainFontLacksComeFromTheFallbackFonts) {
    Fonts withFallbacks(RendererOptions{}.fontDir);
    Fonts mainOnly(RendererOptions{}.fontDir, TextLimits{}, {});
    const TextOptions stops{true, true};
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three characters
    const TextPicture drawn = withFallbacks.render({{japanese, kBase}}, 40, false, HAlign::Left, 600, stops);
    ASSERT_EQ(drawn.stops.size(), 4u);
    EXPECT_EQ(drawn.stops.back().offset, japanese.size());
    EXPECT_NEAR(drawn.stops.back().x, 3 * 40, 5);
    EXPECT_LT(mainOnly.render({{japanese, kBase}}, 40, false, HAlign::Left, 600, stops).stops.back().x, 3 * 35);

    const std::string emoji = "\xF0\x9F\x8E\xA8";  // a palette: not in the main font
    EXPECT_NE(withFallbacks.render({{emoji, kBase}}, 40, false, HAlign::Left, 200).pixels.rgba,
              mainOnly.render({{emoji, kBase}}, 40, false, HAlign::Left, 200).pixels.rgba);

    // Mixed faces and colours wrap as one text; a wrapped line starts where the last ended.
    const auto mixed = parseRichText("ab <color=#ff0000ff>\xE6\x97\xA5</color> cd ef", kBase);
    const TextPicture wrapped = withFallbacks.render(mixed, 40, false, HAlign::Left, 90, stops);
    EXPECT_GE(wrapped.pixels.height / wrapped.lineHeight, 2);
    for (std::size_t i = 1; i < wrapped.stops.size(); ++i) {
        EXPECT_GT(wrapped.stops[i].offset, wrapped.stops[i - 1].offset);
        if (wrapped.stops[i].line == wrapped.stops[i - 1].line) {
            EXPECT_GT(wrapped.stops[i].x, wrapped.stops[i - 1].x);
        }
    }
    EXPECT_EQ(wrapped.stops.back().offset, std::string("ab \xE6\x97\xA5 cd ef").size());
}

TEST(Models, ObjFacesAreTriangulatedWithTheirOwnNormalsWhenTheFileHasNone) {
    const std::string path = std::string(VELMORA_BINARY_DIR) + "/gfx-square.obj";
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    const MeshData square = loadObjMesh(path);
    ASSERT_EQ(square.vertices.size(), 6u);
    for (const Vertex& v : square.vertices) {
        EXPECT_FLOAT_EQ(v.nz, 1);
        EXPECT_FLOAT_EQ(v.v, 1 - v.y);  // texture rows run top first
    }
    EXPECT_THROW(loadObjMesh(path + ".missing"), Error);
}

// A face may name any index: one past the file's vertices, texture points or normals is a
// refusal naming the file, not a read past the list.
TEST(Models, AFaceReferringPastItsDataIsAnErrorNamingTheFile) {
    const std::string path = std::string(VELMORA_BINARY_DIR) + "/gfx-broken.obj";
    std::string manyCorners = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (std::size_t i = 0; i <= kMostFaceCorners; ++i) manyCorners += " " + std::to_string(i % 3 + 1);
    const std::string models[] = {
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n",               // no texture points at all
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//2 3//1\n",  // one normal
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n",                     // three vertices
        manyCorners + "\n",  // more corners than triangulating is worth (its time grows by their square)
    };
    for (const std::string& model : models) {
        std::ofstream(path, std::ios::trunc) << model;
        try {
            loadObjMesh(path);
            ADD_FAILURE() << "read " << model.substr(0, 80);
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("cannot read the model " + path)) << model.substr(0, 80);
        }
    }
}
