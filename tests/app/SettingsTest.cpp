/*
 * Loads small TOML texts through a four-setting schema and checks the values read or the message
 * of the error thrown. The fixture writes each text to its file and loads it at once, with
 * overrides in the form name=value. The last test calls the value checks directly, without a file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "config/Settings.h"
#include "platform/core/Error.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

struct SettingsFile : ::testing::Test {
    // One file per test process: the test runner runs these side by side.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmora-settings-" + std::to_string(getpid()) + ".toml");
    SettingsSchema schema;

    // Only mail.ca_file may be left out, and only links.company_website has a check on its value.
    SettingsFile() {
        schema.text("links.company_website", "host name of the company's website", checks::hostName);
        schema.text("news.text_url", "base address of the articles");
        schema.integer("mail.port", "port of the mail server");
        schema.optionalText("mail.ca_file", "extra trusted CA file");
    }
    ~SettingsFile() override { std::filesystem::remove(file); }
    Settings load(const std::string& text, std::vector<std::string> overrides = {}) {
        // Each call overwrites the file, and the temporary stream closes here, before the load
        // reads it.
        std::ofstream(file) << text;
        return Settings::load(schema, file.string(), overrides, "/data");
    }
    std::string failure(const std::string& text, std::vector<std::string> overrides = {}) {
        try {
            load(text, std::move(overrides));
        } catch (const Error& e) {
            return e.what();
        }
        // A load that wrongly succeeds gives this text, which then shows up in the failed match.
        // Exceptions other than Error pass through to GoogleTest.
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
    // The folder given is /data, whose own slash is the third one after file:.
    EXPECT_EQ(s.text("news.text_url"), "file:///data/content/news/");
    // The override wins over the 587 in the file.
    EXPECT_EQ(s.integer("mail.port"), 2525);
    EXPECT_FALSE(s.has("mail.ca_file"));
    EXPECT_EQ(s.lookup("links.company_website"), "velmora-design.example");
}

TEST_F(SettingsFile, StopsWithAMessageNamingTheSetting) {
    EXPECT_THAT(failure("[news]\ntext_url = \"x\"\n[mail]\nport = 1\n"), HasSubstr("setting links.company_website is missing"));
    // The added section leaves the file valid TOML, so the unknown key is the only fault.
    EXPECT_THAT(failure(std::string(kGood) + "[extra]\nkey = 1\n"), HasSubstr("unknown setting extra.key"));
    EXPECT_THAT(failure(kGood, {"mail.port=twenty"}), HasSubstr("mail.port=twenty: the value must be a whole number"));
    // Overrides go through the same value checks as the file.
    EXPECT_THAT(failure(kGood, {"links.company_website=https://x"}),
                HasSubstr("setting links.company_website is not a host name"));
    EXPECT_THAT(failure(kGood, {"nope=1"}), HasSubstr("unknown setting nope"));
    // Quotes make this a TOML string, which is refused even though its text is a number. The link
    // is missing as well, but the message must name the port.
    EXPECT_THAT(failure("[mail]\nport = \"587\"\n"), HasSubstr("setting mail.port must be a whole number"));
    EXPECT_THAT(failure("[mail\n"), HasSubstr("line 1"));
}

// A check returns an empty string for a good value and a description of the fault otherwise, so
// "+44 1632" gives a text because of its plus sign and space.
TEST(SettingChecks, AcceptWhatTheLinksNeedAndNameWhatIsWrong) {
    EXPECT_EQ(checks::digitsOnly("441632960000"), "");
    EXPECT_NE(checks::digitsOnly("+44 1632"), "");
    EXPECT_EQ(checks::webAddress("https://www.facebook.com/velmoradesign"), "");
    EXPECT_NE(checks::webAddress("www.facebook.com"), "");
    EXPECT_EQ(checks::mailAddress("sales@velmora-design.example"), "");
    EXPECT_NE(checks::mailAddress("sales@"), "");
    EXPECT_NE(checks::hostName("velmora design"), "");
}
