/*
 * Builds scenes from JSON text and checks the finished objects, or the one message with which a
 * bad scene is refused. The fixture registers the component types, supplies a fixed setting and a
 * stub picture decoder, and keeps a data folder on disk for the parts that scenes include or
 * instantiate. Most tests write their parts first, then pass the scene text to load() or
 * failure(); the last test instead reads whole scene files through checkScenes and collects all
 * their problems. Counter is the component whose fields and actions the JSON refers to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/Widgets.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

// Counts creations so a test can tell that a refused scene never went live.
class Counter : public Component {
public:
    // Shared by all Counters of the process, so a case that checks it sets it to zero first.
    static inline int created = 0;
    int presses = 0;
    std::string label;
    SceneObject* other = nullptr;
    std::vector<SceneObject*> many;
    int number = 0;
    // The gap between 0 and 5 keeps a value apart from its position in the list: Busy is second
    // but is written as 5.
    enum class Mood { Calm = 0, Busy = 5 } mood = Mood::Calm;

    void Press() { ++presses; }
    void PressWith(int n) { presses += n; }
    // The names given here are the ones scene files use, as in "Counter.Press". presses is
    // registered with shows instead of field, so a scene that tries to set it is refused with
    // "unknown field".
    static void describe(TypeBuilder<Counter>& t) {
        t.names<Mood>({{"Calm", Mood::Calm}, {"Busy", Mood::Busy}})
            .field("label", &Counter::label)
            .field("other", &Counter::other)
            .field("many", &Counter::many)
            .field("number", &Counter::number)
            .field("mood", &Counter::mood)
            .shows("presses", &Counter::presses)
            .action("Press", &Counter::Press)
            .action("PressWith", &Counter::PressWith);
    }

protected:
    void onCreate() override { ++created; }
};

// Files stay in the folder between tests of one process. A name that a case expects to be missing,
// such as parts/none.json, must therefore not be written by another test.
struct Loading : ::testing::Test {
    // One folder per test process: the test runner runs these side by side.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-loader-" + std::to_string(getpid()));
    Engine engine;
    ComponentRegistry registry;
    // The decoder ignores its input and returns one opaque black pixel, so a picture file only has
    // to exist; its content does not matter.
    Assets assets{dir.string(), [](const std::string&) { return Pixels{1, 1, {0, 0, 0, 255}}; }};

    // Knows a single key. Any other one gives nullopt, which the loader reports as a missing
    // setting; instance.name still works in templates, so that value does not come from here.
    struct Values : SettingLookup {
        std::optional<std::string> lookup(std::string_view key) const override {
            if (key == "news.text_url") return "file:///news/";
            return std::nullopt;
        }
    } settings;

    // The types must be registered before the first load, or their names in the JSON would be
    // unknown. create_directories accepts a folder left by an earlier test.
    Loading() {
        registerUiComponents(registry);
        registry.add<Counter>();
        std::filesystem::create_directories(dir / "scenes" / "parts");
        std::ofstream(dir / "picture.png") << "x";
    }
    // The path is relative to the data folder and its parent folder must exist. The temporary
    // stream closes at the end of the statement, so the file is complete when a load follows.
    void write(const std::string& file, const std::string& text) { std::ofstream(dir / file) << text; }
    // The text comes from memory; "scenes/T.json" is the name used in messages and the place from
    // which relative paths start, so "parts/extra.json" means scenes/parts/extra.json. The
    // returned scene belongs to the caller and is not installed in the engine.
    std::unique_ptr<Scene> load(const std::string& text) {
        return loadSceneText(engine, SceneSources{registry, assets, &settings}, text, "scenes/T.json");
    }
    // A scene that loads is dropped at once and gives "(loaded)". Only Error is caught, so an
    // exception of another type fails the test by itself.
    std::string failure(const std::string& text) {
        try {
            load(text);
        } catch (const Error& e) {
            return e.what();
        }
        return "(loaded)";
    }
};

}  // namespace

TEST_F(Loading, BuildsObjectsFieldsReferencesSettingsAndBindings) {
    write("scenes/parts/extra.json", R"({"objects": [{"name": "Included", "active": false}]})");
    // A comes first but refers to B and B/C, which are written after it, so object paths can be
    // resolved only once the whole tree exists. The include stands among B's children, so its
    // object becomes B/Included.
    const std::string text = R"({"scene": "T", "objects": [
      {"name": "A", "components": [{"type": "Counter", "label": {"setting": "news.text_url"},
                                    "other": "B/C", "many": ["B", "B/C"], "number": 3}]},
      {"name": "B", "position": [1, 2, 3], "children": [
        {"name": "C", "rect": {"size": [10, 20]},
         "components": [{"type": "Button", "onClick": [{"object": "A", "action": "Counter.Press"},
                                                        {"object": "A", "action": "Counter.PressWith", "argument": 4}]},
                        {"type": "RawImage", "texture": "picture.png"}]},
        {"include": "parts/extra.json"}]}]})";
    auto built = load(text);
    engine.scenes().install(std::move(built));
    Scene& s = engine.scenes().current();
    auto& counter = *s.find("A")->get<Counter>();
    EXPECT_EQ(counter.label, "file:///news/");
    EXPECT_EQ(counter.other, s.find("B/C"));
    EXPECT_THAT(counter.many, ::testing::ElementsAre(s.find("B"), s.find("B/C")));
    EXPECT_EQ(s.find("B")->transform.localPosition, (Vec3{1, 2, 3}));
    EXPECT_EQ(s.find("B/C")->get<RawImage>()->texture->name(), "picture.png");
    // Stops the test on null, since the next line reads through this pointer.
    ASSERT_NE(s.find("B/Included"), nullptr);
    EXPECT_FALSE(s.find("B/Included")->activeSelf());
    // One press runs both bindings: Press adds 1 and PressWith adds its argument 4, which gives
    // the 5 below. The press also makes the button's object the selected one.
    EXPECT_TRUE(s.find("B/C")->get<Button>()->press());
    EXPECT_EQ(counter.presses, 5);
    EXPECT_EQ(s.selected(), s.find("B/C"));
}

TEST_F(Loading, RefusesBadFilesWithOneMessageNamingFileObjectAndField) {
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {"{\"scene\": \"T\",\n \"objects\": [,]}", "scenes/T.json: syntax error at line 2, column 14"},
        {R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "scenes/T.json: A: unknown component type Nope"},
        {R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Counter", "labl": "x"}]}]})",
         "scenes/T.json: A: Counter.labl: unknown field"},
        {R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Counter", "presses": 2}]}]})",
         "scenes/T.json: A: Counter.presses: unknown field"},
        {R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Counter", "number": "3"}]}]})",
         "scenes/T.json: A: Counter.number: expected a whole number, found \"3\""},
        {R"({"scene": "T", "objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Counter", "other": "A/X"}]}]}]})",
         "scenes/T.json: A/B: Counter.other: no object at path \"A/X\""},
        {R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"object": "A", "action": "Counter.Press"}]}]}]})",
         "scenes/T.json: A: Button.onClick: A has no Counter for Counter.Press"},
        {R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Counter"}, {"type": "Button", "onClick": [{"object": "A", "action": "Counter.Fly"}]}]}]})",
         "scenes/T.json: A: Button.onClick: Counter has no action Fly"},
        {R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "RawImage", "texture": "missing.png"}]}]})",
         "scenes/T.json: A: RawImage.texture: no file"},
        {R"({"scene": "T", "objects": [{"name": "A", "colour": [1, 2]}]})", "scenes/T.json: A: colour: unknown key"},
        {R"({"scene": "T", "objects": [{"name": "A"}, {"name": "A"}]})", "another object of the same parent"},
        {R"({"scene": "T", "objects": [{"name": "Included"}, {"include": "parts/extra.json"}]})",
         "scenes/parts/extra.json: Included: another object of the same parent"},
        {R"({"scene": "T", "objects": [{"name": "A", "position": [1e400, 0, 0]}]})",
         "scenes/T.json: a number is too large"},
        {"{\"scene\": \"T\", \"objects\": [\"secret\x01\"]}",
         "scenes/T.json: syntax error at line 1, column 35: syntax error while parsing value - invalid string: control "
         "character U+0001"},
        {R"({"scene": "T", "objects": [{"name": "B", "children": [{"include": "parts/missing.json"}]}]})",
         "scenes/T.json: B: include parts/missing.json: no file"},
    };
    // Its object has the same name as one already in the scene of the duplicate case, so the clash
    // shows only when the include is taken in, and the message names this file.
    write("scenes/parts/extra.json", R"({"objects": [{"name": "Included"}]})");
    for (const Case& c : cases) {
        Counter::created = 0;
        // Only the case with the control character contains this word; its message may give the
        // position and the character code but not the text around it.
        EXPECT_THAT(failure(c.scene), ::testing::Not(HasSubstr("secret"))) << "the reason repeats raw bytes";
        EXPECT_THAT(failure(c.scene), HasSubstr(c.message)) << c.scene;
        // Covers both loads above, since the count was set to zero before them.
        EXPECT_EQ(Counter::created, 0) << "a refused scene must never go live";
    }
}

namespace {

// `levels` objects, each the only child of the one before; `inner` goes into the last.
std::string chain(int levels, const std::string& inner = "") {
    std::string text;
    // chain(2, "X") gives L holding L holding X. Each object adds two levels of JSON nesting, its
    // own braces and the children array, so 20,000 objects nest 40,000 levels deep. Loops build
    // the text, so the test itself needs no deep recursion.
    for (int i = 0; i < levels; ++i) text += R"({"name": "L", "children": [)";
    text += inner;
    for (int i = 0; i < levels; ++i) text += "]}";
    return text;
}

}  // namespace

// A file may not drive the loader (or anything that walks the tree later) through
// unbounded nesting, nor a fan of includes through unbounded work.
TEST_F(Loading, RefusesNestingAndSizePastTheLimitsWithAMessage) {
    // Sixty levels are within the limit of 100 on their own; only the objects above the include
    // decide whether the sum passes it.
    write("scenes/parts/deep.json", R"({"objects": [)" + chain(60) + "]}");
    // Each part includes the next four times: 4^15 copies of the last one unless stopped.
    const std::string padding(100'000, ' ');
    // fan0 to fan14 each include their successor four times and fan15 is empty. All sixteen files
    // together hold only about 1.6 MB, so the 16 MB limit is reached only because a file counts
    // again each time it is included.
    for (int n = 0; n < 16; ++n) {
        const std::string next = R"({"include": "fan)" + std::to_string(n + 1) + R"(.json"})";
        write("scenes/parts/fan" + std::to_string(n) + ".json",
              R"({"objects": [)" + (n == 15 ? "" : next + "," + next + "," + next + "," + next) + "]}" + padding);
    }
    // One name plus one more for each allowed level gives 101 names, the path of the first object
    // past the limit. The scene supplies 50 of them, so that object lies in deep.json and the
    // message names that file.
    std::string deepPath = "L";
    for (int level = 1; level <= sceneLimits::objectDepth; ++level) deepPath += "/L";
    struct Case {
        std::string scene;
        std::string message;
    };
    const Case cases[] = {
        {R"({"scene": "T", "objects": [)" + chain(20'000) + "]}",
         "scenes/T.json: nests deeper than 256 levels at line 1, column "},
        {R"({"scene": "T", "objects": [)" + chain(50, R"({"include": "parts/deep.json"})") + "]}",
         "scenes/parts/deep.json: " + deepPath + ": objects nest deeper than 100 levels"},
        {R"({"scene": "T", "objects": [{"include": "parts/fan0.json"}]})",
         ": the scene with its includes is larger than 16 MB"},
        {R"({"scene": "T", "objects": [{"include": "T.json"}]})", "includes nest deeper than 16 files"},
    };
    // The scene text comes from memory, but its include of T.json reads the disk, so the same text
    // must also be there for the file to include itself.
    write("scenes/T.json", cases[3].scene);
    for (const Case& c : cases) {
        Counter::created = 0;
        // The scene text is cut to 200 characters, as one case is several hundred thousand
        // characters long.
        EXPECT_THAT(failure(c.scene), HasSubstr(c.message)) << c.scene.substr(0, 200);
    }
    // 40 objects here and 60 in deep.json make exactly 100, the deepest tree still accepted.
    EXPECT_NO_THROW(load(R"({"scene": "T", "objects": [)" + chain(40, R"({"include": "parts/deep.json"})") + "]}"));
}

TEST_F(Loading, FillsSettingsIntoAFormattedText) {
    // The same key stands twice in the text, and both places must be filled.
    auto scene = load(R"({"scene": "T", "objects": [{"name": "A", "components": [
        {"type": "Counter", "label": {"format": "News at {news.text_url}, {news.text_url}!"}}]}]})");
    EXPECT_EQ(scene->find("A")->get<Counter>()->label, "News at file:///news/, file:///news/!");
    EXPECT_THAT(failure(R"({"scene": "T", "objects": [{"name": "A", "components": [
        {"type": "Counter", "label": {"format": "Call {agency.phone}"}}]}]})"),
                HasSubstr("scenes/T.json: A: Counter.label: no setting agency.phone"));
    // Here the brace is never closed, so the format itself is refused before any setting could be
    // named.
    EXPECT_THAT(failure(R"({"scene": "T", "objects": [{"name": "A", "components": [
        {"type": "Counter", "label": {"format": "Call {agency.phone"}}]}]})"),
                HasSubstr("Counter.label: format \"Call {agency.phone\" has a '{' without its '}'"));
}

// A template's object built once per instance, with the instance's values in place of the
// template's, the outermost instance's winning.
TEST_F(Loading, BuildsTemplatesWithOverridesNestedTemplatesAndTheInstanceName) {
    write("scenes/parts/badge.json", R"({"template": {"name": "Badge", "position": [1, 1, 1], "components": [
        {"type": "Counter", "label": {"format": "badge of {instance.name}"}, "number": 1}]}})");
    // "badge.json" is looked up beside card.json, in scenes/parts, while the scene below has to
    // write "parts/card.json". The set renames the badge to Pin and raises its number from 1 to 3.
    write("scenes/parts/card.json", R"({"template": {"name": "Card", "components": [
        {"type": "Counter", "label": {"setting": "instance.name"}, "number": 1}], "children": [
        {"name": "Face", "active": false, "components": [{"type": "Counter", "number": 2}]},
        {"instance": "badge.json", "set": {"name": "Pin", "Counter.number": 3}}]}})");
    // A key in "set" is an object path from the instance's root, then an object key such as active
    // or a Component.field. "Face/Extra/Counter.number" reaches an object that the same instance
    // adds, so additions must be known when the values are applied. The second instance changes
    // nothing and shows the bare template.
    auto scene = load(R"({"scene": "T", "objects": [
      {"instance": "parts/card.json", "set": {"name": "Card_A", "Counter.number": 10, "Face/active": true,
                                             "Face/Counter.label": "front", "Pin/Counter.number": 30,
                                             "Face/Extra/Counter.number": 7},
       "add": {"Face": [{"name": "Extra", "components": [{"type": "Counter"}]}]}},
      {"instance": "parts/card.json"}]})");
    // Reads through both pointers unchecked, so the path must exist and hold a Counter.
    const auto counter = [&](const char* path) { return scene->find(path)->get<Counter>(); };
    EXPECT_EQ(counter("Card_A")->label, "Card_A");
    EXPECT_EQ(counter("Card_A")->number, 10);
    EXPECT_TRUE(scene->find("Card_A/Face")->activeSelf());
    EXPECT_EQ(counter("Card_A/Face")->label, "front");
    // Three files give this number: the badge says 1, the card 3 and the scene 30. The outermost
    // wins.
    EXPECT_EQ(counter("Card_A/Pin")->number, 30);
    // instance.name is the name of the nearest instance, Pin, and not that of the card around it.
    EXPECT_EQ(counter("Card_A/Pin")->label, "badge of Pin");
    EXPECT_EQ(scene->find("Card_A/Pin")->transform.localPosition, (Vec3{1, 1, 1}));
    EXPECT_EQ(counter("Card_A/Face/Extra")->number, 7);
    // An addition belongs to the instance that makes it; the template and its other instances stay
    // without it.
    EXPECT_EQ(scene->find("Card/Face/Extra"), nullptr);
    // The template as it stands.
    EXPECT_EQ(counter("Card")->number, 1);
    EXPECT_FALSE(scene->find("Card/Face")->activeSelf());
    // With no value from the scene, the card's 3 still replaces the badge's own 1.
    EXPECT_EQ(counter("Card/Pin")->number, 3);
}

TEST_F(Loading, RefusesABadInstanceNamingTheFileThatSetsTheValue) {
    write("scenes/parts/card.json", R"({"template": {"name": "Card", "components": [{"type": "Counter"}],
        "children": [{"name": "Face"}]}})");
    // The wrong value is written in the template itself, so the message must name this file,
    // although the object carries the name C that the scene gave it.
    write("scenes/parts/broken.json",
          R"({"template": {"name": "Card", "components": [{"type": "Counter", "number": "x"}]}})");
    struct Case {
        const char* instance;
        const char* message;
    };
    // The file in a message is the one where the value is written: a bad "set" points to
    // scenes/T.json, a bad value in a template to the template's file. A key whose object does not
    // exist is reported with its full text, as in "Back/active". A name with '/' is refused, since
    // object paths use that sign as their separator.
    const Case cases[] = {
        {R"({"instance": "parts/card.json", "set": {"name": "C", "Counter.number": "3"}})",
         "scenes/T.json: C: Counter.number: expected a whole number, found \"3\""},
        {R"({"instance": "parts/card.json", "set": {"name": "C", "Counter.nmber": 3}})",
         "scenes/T.json: C: Counter.nmber: unknown field"},
        {R"({"instance": "parts/card.json", "set": {"name": "C", "Face/Counter.number": 3}})",
         "scenes/T.json: C: set \"Face/Counter.number\": the template parts/card.json has no such object or component"},
        {R"({"instance": "parts/card.json", "set": {"name": "C", "Back/active": true}})",
         "scenes/T.json: C: set \"Back/active\": the template parts/card.json has no such object or component"},
        {R"({"instance": "parts/card.json", "set": {"name": "C", "Face/active": 1}})",
         "scenes/T.json: C/Face: active: expected true or false"},
        {R"({"instance": "parts/broken.json", "set": {"name": "C"}})",
         "scenes/parts/broken.json: C: Counter.number: expected a whole number"},
        {R"({"instance": "parts/none.json"})", "scenes/T.json: instance parts/none.json: "},
        {R"({"instance": "parts/card.json", "set": {"name": "C"}, "add": {"Back": [{"name": "X"}]}})",
         "scenes/T.json: C: add \"Back\": the template parts/card.json has no such object"},
        {R"({"instance": "parts/card.json", "with": {}})", "scenes/T.json: instance: unknown key \"with\""},
        {R"({"instance": "parts/card.json", "set": {"name": "C/D"}})",
         "scenes/T.json: set \"name\": an object name must be non-empty and without '/'"},
    };
    for (const Case& c : cases) {
        Counter::created = 0;
        EXPECT_THAT(failure(std::string(R"({"scene": "T", "objects": [)") + c.instance + "]}"), HasSubstr(c.message))
            << c.instance;
        EXPECT_EQ(Counter::created, 0);
    }
}

TEST_F(Loading, ReadsAnEnumerationByItsNameOrItsNumber) {
    auto scene = load(R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Counter", "mood": "Busy"}]},
                                                     {"name": "B", "components": [{"type": "Counter", "mood": 5}]}]})");
    EXPECT_EQ(scene->find("A")->get<Counter>()->mood, Counter::Mood::Busy);
    EXPECT_EQ(scene->find("B")->get<Counter>()->mood, Counter::Mood::Busy);
    // Printing gives the number and not the name, whichever way the scene wrote it.
    EXPECT_EQ(registry.find("Counter")->field("mood")->print(*scene->find("A")->get<Counter>()), "5");
    // Names are matched by exact case, so "busy" is not Busy.
    EXPECT_THAT(
        failure(R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Counter", "mood": "busy"}]}]})"),
        HasSubstr("scenes/T.json: A: Counter.mood: unknown name \"busy\" (one of Calm, Busy)"));
    // A number must be one of the registered values; 99 is not, and the message lists each name
    // with its number.
    EXPECT_THAT(
        failure(R"({"scene": "T", "objects": [{"name": "A", "components": [{"type": "Counter", "mood": 99}]}]})"),
        HasSubstr("scenes/T.json: A: Counter.mood: 99 names no value (one of Calm = 0, Busy = 5)"));
}

// An instance added by another instance, with additions of its own: the additions being
// built must stay where they are while more are taken in.
TEST_F(Loading, BuildsInstancesAddedByInstancesWithAdditionsOfTheirOwn) {
    write("scenes/parts/box.json", R"({"template": {"name": "Box", "children": [{"name": "In"}, {"name": "Out"}]}})");
    std::string inner;
    // Eight instances with two additions each: sixteen further additions are taken in while those
    // of Outer are still being built.
    for (int i = 0; i < 8; ++i) {
        inner += std::string(i ? "," : "") + R"({"instance": "parts/box.json", "set": {"name": "Inner)" +
                 std::to_string(i) + R"("}, "add": {"In": [{"name": "Leaf"}], "Out": [{"name": "Leaf"}]}})";
    }
    write("scenes/parts/crate.json", R"({"template": {"name": "Crate", "children": [{"name": "Slot"}]}})");
    // The empty key adds to the instance's root object. That box sets no name and keeps the
    // template's, so its leaf ends up at Outer/Box/In/Deep.
    auto scene = load(R"({"scene": "T", "objects": [{"instance": "parts/crate.json", "set": {"name": "Outer"},
        "add": {"Slot": [)" +
                      inner + R"(], "": [{"instance": "parts/box.json", "add": {"In": [{"name": "Deep"}]}}]}}]})");
    for (int i = 0; i < 8; ++i) {
        const std::string box = "Outer/Slot/Inner" + std::to_string(i);
        EXPECT_NE(scene->find(box + "/In/Leaf"), nullptr) << box;
        EXPECT_NE(scene->find(box + "/Out/Leaf"), nullptr) << box;
    }
    EXPECT_NE(scene->find("Outer/Box/In/Deep"), nullptr);
}

// Paths come from files anyone may have written: each stays inside the data folder, and a
// name the file system refuses is a message like any other.
TEST_F(Loading, RefusesPathsOutsideTheDataFolderAndNamesTheFileSystemRefuses) {
    // The target is relative to the link's own folder, so the link points to itself and opening it
    // fails with too many levels of links.
    std::filesystem::create_symlink("loop.json", dir / "scenes" / "loop.json");
    struct Case {
        std::string objects;
        std::string message;
    };
    // A relative path starts at the folder of the file that writes it: "../../x.json" from scenes/
    // leaves "../x.json" once resolved, one step above the data folder. The 300-letter name is
    // longer than the 255 bytes that common Linux file systems allow. Textures follow the same
    // rule as includes and instances.
    const Case cases[] = {
        {R"({"include": "/etc/hostname"})",
         "include /etc/hostname: the path /etc/hostname leads outside the data folder"},
        {R"({"include": "../../../../../../etc/hostname"})", "leads outside the data folder"},
        {R"({"instance": "../../x.json"})", "instance ../../x.json: the path ../x.json leads outside the data folder"},
        {R"({"include": ")" + std::string(300, 'n') + R"(.json"})", " cannot be read: File name too long"},
        {R"({"include": "loop.json"})", "include loop.json: scenes/loop.json cannot be read: Too many levels"},
        {R"({"name": "A", "components": [{"type": "RawImage", "texture": "/etc/hostname"}]})",
         "scenes/T.json: A: RawImage.texture: the path /etc/hostname leads outside the data folder"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(failure(R"({"scene": "T", "objects": [)" + c.objects + "]}"), HasSubstr(c.message)) << c.objects;
    }
    // create_symlink fails if the name exists, so the link must not stay behind for a later run in
    // the same folder.
    std::filesystem::remove(dir / "scenes" / "loop.json");
}

// Collecting: every problem of the scenes and their parts, each once however often a
// scene or template is built, against the file where the wrong value is written, and each
// scene as far as it built.
TEST_F(Loading, CollectsEveryProblemOnceAgainstTheFileThatWritesIt) {
    // The wrong number sits in the template, so each instance of it meets the same problem again.
    write("scenes/parts/card.json", R"({"template": {"name": "Card", "components": [{"type": "Counter", "number": "x"}],
        "children": [{"name": "Face", "components": [{"type": "Counter"}]}]}})");
    // Mixes mistakes of the scene's own with the template's and keeps one correct object, Fine, to
    // show that building goes on past the broken ones.
    write("scenes/C.json", R"({"scene": "C", "objects": [
        {"instance": "parts/card.json", "set": {"name": "One", "Face/Counter.mood": 7}},
        {"instance": "parts/card.json", "set": {"name": "Two", "Back/active": true}},
        {"name": "Fine", "components": [{"type": "Counter", "label": "ok"}]},
        {"name": "Bad", "colour": 1, "components": [{"type": "Nope"}, {"type": "Counter", "other": "Nowhere"}]},
        {"include": "parts/none.json"}]})");
    std::vector<std::string> problems;
    int built = 0;
    // C.json is listed twice on purpose, and None.json does not exist.
    checkScenes(engine, SceneSources{registry, assets, &settings},
                {"scenes/C.json", "scenes/C.json", "scenes/None.json"}, problems,
                [&](const std::string&, const Scene& scene) {
                    ++built;
                    EXPECT_EQ(scene.find("Fine")->get<Counter>()->label, "ok");
                });
    // Two calls for the scene listed twice; the file that does not exist never reaches the
    // callback.
    EXPECT_EQ(built, 2);
    // The list must match in full, in any order, so a repeated problem fails the test as much as a
    // lost one. The template's bad number is met by One and Two in both builds, yet it appears
    // once, under One, where it was met first.
    EXPECT_THAT(problems,
                ::testing::UnorderedElementsAre(
                    HasSubstr("scenes/parts/card.json: One: Counter.number: expected a whole number"),
                    HasSubstr("scenes/C.json: One/Face: Counter.mood: 7 names no value"),
                    HasSubstr("scenes/C.json: Two: set \"Back/active\": the template parts/card.json has no such"),
                    HasSubstr("scenes/C.json: Bad: colour: unknown key"),
                    HasSubstr("scenes/C.json: Bad: unknown component type Nope"),
                    HasSubstr("scenes/C.json: Bad: Counter.other: no object at path \"Nowhere\""),
                    HasSubstr("scenes/C.json: include parts/none.json: no file scenes/parts/none.json"),
                    HasSubstr("no file scenes/None.json")));
}
