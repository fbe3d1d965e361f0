// `velmora check` on a copy of the shipped data folder, with one broken scene or setting
// added per case: each problem must come out as one line naming file, object and field.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/Check.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Both suites below work on one copied data folder per process, so each test has to leave it as it
// found it.
class Check : public ::testing::Test {
protected:
    // GoogleTest calls this once for each suite that uses the fixture, so CheckRefuses gets a
    // fresh copy after Check has removed its own. Clearing first also drops a folder left by an
    // earlier process with the same id.
    static void SetUpTestSuite() {
        fs::remove_all(shipped());
        fs::create_directories(shipped());
        for (const char* folder : {"scenes", "config", "content"}) {
            fs::copy(fs::path(VELMORA_SOURCE_DIR) / folder, shipped() / folder, fs::copy_options::recursive);
        }
    }
    static void TearDownTestSuite() { fs::remove_all(shipped()); }
    // The process id keeps test processes that run side by side out of each other's folders.
    static fs::path shipped() {
        return fs::temp_directory_path() / ("velmora-check-" + std::to_string(::getpid()));
    }
    // Runs after each test, since a Broken.json left behind would add its problem to the next one.
    // Removing a file that does not exist is no error here, so tests that never write it need no
    // special case.
    ~Check() override { fs::remove(shipped() / "scenes" / "Broken.json"); }

    // Replaces output with what checkContent printed and returns its status: 0 for no problems, 1
    // in the failing cases below.
    int check(std::string& output) {
        AppOptions options;
        options.dataDir = shipped().string();
        std::ostringstream out;
        const int status = checkContent(options, out);
        output = out.str();
        return status;
    }
};

TEST_F(Check, TheShippedContentHasNoProblem) {
    std::string output;
    EXPECT_EQ(check(output), 0) << output;
    // The whole text is compared, so the scene count is part of the test: a scene added to the
    // data folder changes the 2.
    EXPECT_EQ(output, "checked 2 scenes: no problems\n");
}

struct BrokenCase {
    const char* what;
    const char* objects;  // the objects of scenes/Broken.json
    const char* line;     // the problem line expected
};

class CheckRefuses : public Check, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(CheckRefuses, OneLineNamingFileObjectAndField) {
    // The stream is a temporary: it closes at the end of this statement, so the file is complete
    // on disk before check reads it.
    std::ofstream(shipped() / "scenes" / "Broken.json") << R"({"scene": "Broken", "objects": [)" << GetParam().objects
                                                        << "]}";
    std::string output;
    EXPECT_EQ(check(output), 1);
    EXPECT_THAT(output, HasSubstr(GetParam().line));
    // A single newline means the expected line is the whole output: no follow-on problem and no
    // closing summary.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// Each case has one fault, and its line gives the object's path before the component and field. In
// the template case the key "Label/Text.txt" on the instance named B is reported as object
// B/Label, component Text, field txt.
const BrokenCase kBroken[] = {
    {"missing picture", R"({"name": "A", "components": [{"type": "RawImage", "texture": "content/ar/none.png"}]})",
     "scenes/Broken.json: A: RawImage.texture: no file"},
    {"bad template field",
     R"({"instance": "ar/card-button.json", "set": {"name": "B", "Label/Text.txt": "Go"}})",
     "scenes/Broken.json: B/Label: Text.txt: unknown field"},
    {"unknown enumeration name", R"({"name": "A", "components": [{"type": "TrackableEventHandler", "targetType": "Modle"}]})",
     "scenes/Broken.json: A: TrackableEventHandler.targetType: unknown name \"Modle\""},
    {"reference to a missing object",
     R"({"name": "A", "components": [{"type": "TrackableEventHandler", "ModelHolder": "A/Model"}]})",
     "scenes/Broken.json: A: TrackableEventHandler.ModelHolder: no object at path \"A/Model\""},
    {"target picture rated too low",
     R"({"name": "A", "components": [{"type": "ImageTarget", "targetName": "A", "image": "content/ar/video_black.png"}]})",
     "scenes/Broken.json: A: ImageTarget.image: content/ar/video_black.png rates 0/100 as a target, below 60"},
    {"missing video",
     R"({"name": "A", "components": [{"type": "VideoTexturePlayer", "fileName": "content/video/none.mp4"}]})",
     "scenes/Broken.json: A: VideoTexturePlayer.fileName: no file content/video/none.mp4"},
};
// GoogleTest does not allow spaces in parameter names, so "missing picture" becomes
// missing_picture. The descriptions must stay unique after this change.
INSTANTIATE_TEST_SUITE_P(Content, CheckRefuses, ::testing::ValuesIn(kBroken), [](const auto& info) {
    std::string name = info.param.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

// Three broken files, a link loop and a file too large to read: every problem in one run,
// once each, against the file where it is written, and with the data's control
// characters escaped.
TEST_F(Check, ReportsEveryProblemOfEveryFileInOneRun) {
    // The fixture's destructor removes only Broken.json, so this test deletes its own folder.
    const fs::path broken = shipped() / "scenes" / "broken";
    fs::create_directories(broken);
    // The wrong field txt sits in the template, which is instanced three times below, as A, B and
    // D. It must still be reported once, against badge.json and under A, the first object made
    // from it.
    std::ofstream(broken / "badge.json") << R"({"template": {"name": "Badge", "components": [
        {"type": "Text", "txt": "x"}]}})";
    std::ofstream(broken / "One.json") << R"({"scene": "One", "objects": [
        {"instance": "badge.json", "set": {"name": "A"}}, {"instance": "badge.json", "set": {"name": "B"}},
        {"name": "C", "components": [{"type": "TrackableEventHandler", "targetType": 99}]}]})";
    std::ofstream(broken / "Two.json") << R"({"scene": "Two", "objects": [
        {"instance": "badge.json", "set": {"name": "D", "Text.fontSize": "big"}},
        {"name": "E", "components": [{"type": "RawImage", "texture": "content/\u001b[2Jnone.png"}]}]})";
    // The link's target is its own name in the same folder, so opening it can never reach a file.
    fs::create_symlink("loop.json", broken / "loop.json");
    // 16 << 20 is 16,777,216 bytes, and the added one makes this the smallest file over the limit.
    std::ofstream(broken / "huge.json") << std::string((16 << 20) + 1, ' ');
    std::string output;
    EXPECT_EQ(check(output), 1);
    fs::remove_all(broken);
    EXPECT_THAT(output, HasSubstr("scenes/broken/badge.json: A: Text.txt: unknown field\n"));
    EXPECT_THAT(output, HasSubstr("scenes/broken/One.json: C: TrackableEventHandler.targetType: 99 names no value"));
    EXPECT_THAT(output, HasSubstr("scenes/broken/Two.json: D: Text.fontSize: expected a whole number"));
    EXPECT_THAT(output, HasSubstr("scenes/broken/Two.json: E: RawImage.texture: no file content/\\x1b[2Jnone.png"));
    EXPECT_THAT(output, HasSubstr("scenes/broken/loop.json: cannot be read: Too many levels of symbolic links"));
    EXPECT_THAT(output, HasSubstr("scenes/broken/huge.json: larger than 16 MB"));
    // Six lines: one for the template, one for C, two for D and E, and one each for the loop and
    // the huge file.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 6) << output;
}

TEST_F(Check, ABrokenContentFileIsOneLineAndStopsTheRest) {
    const fs::path content = shipped() / "content" / "agency.toml";
    // The spare copy lies beside the content folder, not in it, and is moved back before the
    // output is examined, so that later tests find the settings intact.
    const fs::path kept = shipped() / "agency.toml";
    fs::copy_file(content, kept);
    std::ofstream(content, std::ios::app) << "\n[links.more]\nshop = \"shop.velmora.example\"\n";
    std::string output;
    EXPECT_EQ(check(output), 1);
    fs::rename(kept, content);
    EXPECT_THAT(output, HasSubstr("agency.toml: setting links.more.shop must be a web address"));
}

}  // namespace
