// docs/extending.md's examples, followed word for word on a copy of the data folder: a
// printed target (the picture, the scene entry, its include, its title and a camera video,
// then `velmora check` and the app finding the new target in that video), and a team
// member's card (their facts, the card's picture and its instance line, then `check` and
// the card's Mail and Call buttons).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/Check.h"
#include "app/Platform.h"
#include "platform/config/AgencyContent.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/Button.h"

using namespace velmora;
using ::testing::Contains;

namespace {

namespace fs = std::filesystem;

struct Block {
    std::string file;  // where the block goes, when the marker names a file
    std::string text;
};

// The fenced blocks that follow each "<!-- test: NAME [FILE] -->" line, by name.
std::map<std::string, Block> guideBlocks() {
    std::ifstream in(VELMORA_SOURCE_DIR "/docs/extending.md");
    std::map<std::string, Block> blocks;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("<!-- test: ")) continue;
        std::istringstream marker(line.substr(11));
        std::string name;
        Block block;
        marker >> name >> block.file;
        if (block.file == "-->") block.file.clear();
        std::getline(in, line);  // the opening fence
        while (std::getline(in, line) && !line.starts_with("```")) block.text += line + "\n";
        blocks[name] = block;
    }
    return blocks;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

void run(const fs::path& dir, const std::string& script) {
    const std::string command = "cd '" + dir.string() + "' && " + script;
    ASSERT_EQ(std::system(command.c_str()), 0) << script;
}

class ExtendingGuide : public ::testing::Test {
protected:
    fs::path data = fs::temp_directory_path() / ("velmora-guide-" + std::to_string(::getpid()));

    ExtendingGuide() {
        fs::remove_all(data);
        fs::create_directories(data);
        for (const char* folder : {"scenes", "config", "content"}) {
            fs::copy(fs::path(VELMORA_SOURCE_DIR) / folder, data / folder, fs::copy_options::recursive);
        }
    }
    ~ExtendingGuide() override { fs::remove_all(data); }
};

TEST_F(ExtendingGuide, ATargetAddedByDataAloneIsFoundInACameraVideo) {
    auto blocks = guideBlocks();
    for (const char* name : {"picture", "scene", "include", "title", "video"}) {
        ASSERT_TRUE(blocks.contains(name)) << "the guide lost its " << name << " block";
    }
    run(data, blocks["picture"].text);
    std::ofstream(data / blocks["scene"].file) << blocks["scene"].text;
    std::string ar = readAll(data / "scenes/AR.json");
    const auto returnLine = ar.find("    {\"include\": \"ar/return.json\"}");
    ASSERT_NE(returnLine, std::string::npos);
    ar.insert(returnLine, blocks["include"].text);
    std::ofstream(data / "scenes/AR.json") << ar;
    std::ofstream(data / "content/agency.toml", std::ios::app) << "\n" << blocks["title"].text;
    run(data, blocks["video"].text);

    AppOptions options;
    options.dataDir = data.string();
    std::ostringstream problems;
    ASSERT_EQ(checkContent(options, problems), 0) << problems.str();

    std::vector<std::string> log, stats;
    Observers observers;
    observers.log = [&log](std::string_view line) { log.emplace_back(line); };
    observers.statRecorded = [&stats](const std::string& event) { stats.push_back(event); };
    options.cameraFile = (data / "sticker.mp4").string();
    App app(options, App::Mode::Headless, observers);
    EXPECT_EQ(targetTitle(app.settings(), "Sticker_Box"), "The box sticker");
    app.engine().scenes().load("AR");
    // The run plays the two-second video in step with its clock: one pass of it is enough.
    for (int frame = 0; frame < 120; ++frame) app.engine().step(1.0 / 60);
    EXPECT_THAT(log, Contains("Trackable Sticker_Box found"));
    EXPECT_THAT(stats, Contains("Sticker_Box Loaded"));
}

TEST_F(ExtendingGuide, ATeamMembersCardAddedByDataAloneOpensTheirMailAndMobile) {
    auto blocks = guideBlocks();
    for (const char* name : {"member", "card-picture", "card"}) {
        ASSERT_TRUE(blocks.contains(name)) << "the guide lost its " << name << " block";
    }
    run(data, blocks["card-picture"].text);
    std::string cards = readAll(data / "scenes/ar/cards.json");
    const auto first = cards.find("\"objects\": [\n");
    ASSERT_NE(first, std::string::npos);
    cards.insert(first + 13, blocks["card"].text);
    std::ofstream(data / "scenes/ar/cards.json") << cards;
    const std::string agency = readAll(data / "content/agency.toml");
    std::ofstream(data / "content/agency.toml") << agency << "\n" << blocks["member"].text;

    AppOptions options;
    options.dataDir = data.string();
    std::ostringstream problems;
    ASSERT_EQ(checkContent(options, problems), 0) << problems.str();

    std::vector<std::string> opened;
    Observers observers;
    observers.urlOpened = [&opened](const std::string& url) { opened.push_back(url); };
    {
        App app(options, App::Mode::Headless, observers);
        app.engine().scenes().load("AR");
        app.engine().step(1.0 / 60);
        app.platform().reportTracking("Card_Quenby", 3);
        // The card holds its buttons back for two seconds after the find.
        for (int frame = 0; frame < 150; ++frame) app.engine().step(1.0 / 60);
        Scene& scene = app.engine().scenes().current();
        for (const char* button : {"Card_Quenby/Canvas/Button_eMail", "Card_Quenby/Canvas/Button_Telephone"}) {
            ASSERT_NE(scene.find(button), nullptr) << button;
            EXPECT_TRUE(scene.find(button)->get<Button>()->press()) << button;
        }
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:quenby@velmora-design.example", "tel://+447700900456"}));

    // A mistyped mail is a problem `check` names.
    std::ofstream(data / "content/agency.toml")
        << agency << "\n"
        << std::string(blocks["member"].text).replace(blocks["member"].text.find("quenby@"), 7, "quenby ");
    std::ostringstream refused;
    EXPECT_NE(checkContent(options, refused), 0);
    EXPECT_THAT(refused.str(), ::testing::HasSubstr("team.quenby.mail"));
}

}  // namespace
