/*
 * Loads settings from TOML text plus key=value overrides and checks the values that come out or
 * the message of the refusal. The fixture declares a small schema, writes each text to one file
 * and loads it with /data as the data folder, while failure() turns a thrown Error into its text.
 * A test that needs another setting adds it to the schema before it loads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/config/Settings.h"
#include "platform/core/Error.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

struct SettingsFile : ::testing::Test {
    // One file per test process: the test runner runs these side by side.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmora-settings-" + std::to_string(getpid()) + ".toml");
    SettingsSchema schema;

    SettingsFile() {
        schema.text("links.company_website", "host name of the company's website", checks::hostName);
        schema.text("news.text_url", "base address of the articles");
        schema.integer("mail.port", "port of the mail server");
        schema.optionalText("mail.ca_file", "extra trusted CA file");
    }
    // A test that never wrote the file is fine here: remove returns false for a missing path.
    ~SettingsFile() override { std::filesystem::remove(file); }
    Settings load(const std::string& text, std::vector<std::string> overrides = {}) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the load below reads it. Each call replaces the previous text.
        std::ofstream(file) << text;
        return Settings::load(schema, file.string(), overrides, "/data");
    }
    std::string failure(const std::string& text, std::vector<std::string> overrides = {}) {
        try {
            load(text, std::move(overrides));
        } catch (const Error& e) {
            return e.what();
        }
        // No message contains this text, so a case that loads by mistake fails its match with a
        // readable result.
        return "(loaded)";
    }
};

const char* kGood = R"(
[links]
company_website = "velmora-design.example"
[news]
text_url = "file://{data}/content/news/"
[mail]
port = 587
)";

}  // namespace

TEST_F(SettingsFile, ReadsSectionsReplacesTheDataFolderAndTakesOverrides) {
    const Settings s = load(kGood, {"mail.port=2525"});
    EXPECT_EQ(s.text("news.text_url"), "file:///data/content/news/");
    EXPECT_EQ(s.integer("mail.port"), 2525);
    EXPECT_FALSE(s.has("mail.ca_file"));
    EXPECT_EQ(s.lookup("links.company_website"), "velmora-design.example");
}

TEST_F(SettingsFile, StopsWithAMessageNamingTheSetting) {
    EXPECT_THAT(failure("[news]\ntext_url = \"x\"\n[mail]\nport = 1\n"),
                HasSubstr(file.string() + ": setting links.company_website is missing"));
    EXPECT_THAT(failure(std::string(kGood) + "[extra]\nkey = 1\n"), HasSubstr("unknown setting extra.key"));
    EXPECT_THAT(failure(kGood, {"mail.port=twenty"}), HasSubstr("mail.port=twenty: the value must be a whole number"));
    EXPECT_THAT(failure(kGood, {"links.company_website=https://x"}),
                HasSubstr("setting links.company_website is not a host name"));
    EXPECT_THAT(failure(kGood, {"nope=1"}), HasSubstr("unknown setting nope"));
    // Quotes make 587 a TOML string, and it is not converted to a number.
    EXPECT_THAT(failure("[mail]\nport = \"587\"\n"), HasSubstr("setting mail.port must be a whole number"));
    EXPECT_THAT(failure("[mail\n"), HasSubstr("line 1"));
}

// TOML and the command line both spell NaN and infinity; no number setting means either.
TEST_F(SettingsFile, RefusesNumbersThatAreNotFinite) {
    schema.number("camera.fov", "field of view in degrees");
    const std::string good = std::string(kGood) + "[camera]\nfov = 60.5\n";
    for (const char* notFinite : {"nan", "inf", "-inf", "NaN", "infinity"}) {
        EXPECT_THAT(failure(good, {std::string("camera.fov=") + notFinite}), HasSubstr("the value must be a number"));
    }
    for (const char* notFinite : {"nan", "+inf", "-inf"}) {
        EXPECT_THAT(failure(std::string(kGood) + "[camera]\nfov = " + notFinite + "\n"),
                    HasSubstr("setting camera.fov must be a number"))
            << notFinite;
    }
    EXPECT_EQ(load(good).number("camera.fov"), 60.5);
    // 1e-3 has no exact binary form, so this equality holds only if the override is read to the
    // nearest double.
    EXPECT_EQ(load(good, {"camera.fov=1e-3"}).number("camera.fov"), 1e-3);
}

TEST(SettingChecks, AcceptWhatTheLinksNeedAndNameWhatIsWrong) {
    EXPECT_EQ(checks::telephoneNumber("+441632960000"), "");
    // In order: no plus sign, a space, no digits, sixteen digits where E.164 allows fifteen, and a
    // doubled plus sign.
    for (const char* bad : {"441632960000", "+44 1632", "+", "+4416329600001234", "++441632"})
        EXPECT_NE(checks::telephoneNumber(bad), "") << bad;
    EXPECT_EQ(checks::webAddress("https://www.facebook.com/velmoradesign"), "");
    EXPECT_NE(checks::webAddress("www.facebook.com"), "");
    EXPECT_EQ(checks::mailAddress("sales@velmora-design.example"), "");
    EXPECT_NE(checks::mailAddress("sales@"), "");
    EXPECT_NE(checks::hostName("velmora design"), "");
}

// The TOML library follows dotted keys and nested values by recursion, so a file past
// what the app's settings could ever need is refused before it is parsed.
TEST_F(SettingsFile, RefusesFilesPastTheirBoundsBeforeParsingAndNamesTheFile) {
    // One part plus 20,000 more makes 20,001, far past the limit of 64.
    std::string dotted = "a";
    for (int i = 0; i < 20'000; ++i) dotted += ".a";
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {std::string(kGood) + dotted + " = 1\n", ": line 8: more than 64 dotted parts on one line"},
        {std::string(kGood) + "x = " + std::string(10'000, '[') + "\n", ": line 8: nests deeper than 32 levels"},
        {std::string(kGood) + "# " + std::string(2u << 20, 'x') + "\n", ": is larger than 1024 KB"},
    };
    for (const Case& c : cases) EXPECT_THAT(failure(c.text), HasSubstr(file.string() + c.message));
    // Dots and brackets inside strings and comments are text, not structure.
    EXPECT_EQ(load(std::string(kGood) + "# " + dotted + "\n# [[[[\n").text("mail.port"), "587");
    // The dotted text passes the bounds as a string, so the refusal comes from the schema. The key
    // stands below [mail], hence mail.z.
    EXPECT_EQ(failure(std::string(kGood) + "z = \"\"\"" + dotted + "\"\"\"\n"),
              file.string() + ": unknown setting mail.z");

    const auto folder = file.parent_path() / ("velmora-settings-dir-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& [path, message] :
         {std::pair{folder, ": is not a file"}, {folder / "none.toml", ": cannot be read"}}) {
        try {
            Settings::load(schema, path.string(), {}, "/data");
            // Records the failure without leaving the loop, so the folder is still removed at the
            // end.
            ADD_FAILURE() << path << " loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), path.string() + message);
        }
    }
    std::filesystem::remove(folder);
}
