/*
 * Checks how the [mail] settings become the options of the SMTP and relay clients, including which
 * values are refused and where the password comes from. The tests pass "mail.key=value" overrides
 * to load(), which writes a settings file and reads it through the schema, and hand the result to
 * smtpOptionsFrom or relayOptionsFrom. No mail goes out: the single send is expected to throw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <toml++/toml.h>

#include "contact/ContactComponents.h"
#include "fixtures/smtp/SmtpServer.h"
#include "platform/core/Error.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

struct MailSettings : ::testing::Test {
    velmora::testing::TempDir dir{"velmora-mail-settings"};
    SettingsSchema schema;

    MailSettings() {
        declareMailSettings(schema);
        declareMailModeSettings(schema);
        // The environment belongs to the whole process, and gtest builds a new fixture for each
        // test, so a value set by an earlier test is gone before the next body runs.
        unsetenv("VELMORA_TEST_PASSWORD_ENV");
    }
    // The shipped file's [mail] section alone: the other sections belong to other areas.
    Settings load(const std::vector<std::string>& overrides) {
        const auto shipped = toml::parse_file(VELMORA_SOURCE_DIR "/config/settings.toml");
        const auto file = dir.path() / "settings.toml";
        // Wrapped under "mail" again so that the keys keep the full names the overrides use, such
        // as mail.port. The temporary stream closes at the end of the statement, so the file is
        // complete before it is read.
        std::ofstream(file) << toml::table{{"mail", *shipped["mail"].as_table()}};
        return Settings::load(schema, file.string(), overrides, dir.path().string());
    }
    std::string writePasswordFile(const std::string& text) {
        const auto file = dir.path() / "password";
        std::ofstream(file) << text;
        // Replaces whatever the umask gave with mode 0600, so a test that wants a wider mode has
        // to add it.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return file.string();
    }
};

}  // namespace

// The shipped file's [mail] section, read by the mail client's options; the password
// comes from the environment variable it names.
TEST_F(MailSettings, OptionsComeFromTheSettingsAndThePasswordFromTheEnvironment) {
    setenv("VELMORA_TEST_PASSWORD_ENV", "from the environment", 1);
    const SmtpOptions o = smtpOptionsFrom(load({"mail.password_env=VELMORA_TEST_PASSWORD_ENV"}));
    EXPECT_EQ(o.host, "mail.velmora-design.example");
    EXPECT_EQ(o.port, 587);
    EXPECT_EQ(o.sender, "no-reply@velmora-design.example");
    EXPECT_EQ(o.password, "from the environment");
    EXPECT_EQ(o.caFile, "");
    EXPECT_EQ(o.timeoutSeconds, 30);
    EXPECT_FALSE(o.trace);
}

TEST_F(MailSettings, APasswordFileWinsAndLosesItsFinalLineBreak) {
    setenv("VELMORA_TEST_PASSWORD_ENV", "from the environment", 1);
    // Both sources are set, to different texts, so the result shows which one was used.
    const std::string file = writePasswordFile("from the file\n");
    const SmtpOptions o =
        smtpOptionsFrom(load({"mail.password_env=VELMORA_TEST_PASSWORD_ENV", "mail.password_file=" + file}));
    EXPECT_EQ(o.password, "from the file");
}

TEST_F(MailSettings, APasswordFileEveryUserCanReadIsRefusedUnlessAllowed) {
    const std::string file = writePasswordFile("from the file\n");
    // Adding to the mode turns 0600 into 0604: the owner can still read the file, and only the bit
    // for others can cause the refusal.
    std::filesystem::permissions(file, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    try {
        smtpOptionsFrom(load({"mail.password_file=" + file}));
        // Unlike FAIL, this does not leave the test, so the allowed case at the end is still
        // checked.
        ADD_FAILURE() << "a password file readable by all was accepted";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(file + " can be read by every user of the machine"));
        // The error may name the file but must not repeat what is in it.
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("from the file")));
    }
    EXPECT_EQ(smtpOptionsFrom(load({"mail.password_file=" + file, "mail.allow_readable_password_file=true"})).password,
              "from the file");
}

TEST_F(MailSettings, NoPasswordAnywhereLeavesItEmptyAndTheSendRefused) {
    // The variable named here was unset by the fixture. Building the options still succeeds; the
    // refusal comes only from send.
    const SmtpOptions o = smtpOptionsFrom(load({"mail.password_env=VELMORA_TEST_PASSWORD_ENV"}));
    EXPECT_EQ(o.password, "");
    try {
        SmtpMailer(o).send({"a@b.example", "c@d.example", "s", "b"});
        FAIL() << "sent without a password";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("no password is set for the sender account"));
    }
}

TEST_F(MailSettings, ValuesOutOfRangeOrMissingFilesStopTheOptions) {
    const std::vector<std::string> bad[] = {
        {"mail.port=0"},
        {"mail.port=65536"},
        {"mail.timeout_seconds=0"},
        {"mail.password_file=" + (dir.path() / "missing").string()},
    };
    for (const auto& overrides : bad) {
        SCOPED_TRACE(overrides[0]);
        // Loaded outside EXPECT_THROW, so the error has to come from smtpOptionsFrom and not from
        // reading the settings.
        const Settings settings = load(overrides);
        EXPECT_THROW(smtpOptionsFrom(settings), Error);
    }
    // The timeouts are tried with a relay URL given, so the URL is not what fails; the last row
    // overrides the mode alone.
    const std::vector<std::string> badRelays[] = {
        {"mail.mode=relay", "mail.relay_url=http://127.0.0.1:1/enquiry", "mail.timeout_seconds=0"},
        {"mail.mode=relay", "mail.relay_url=http://127.0.0.1:1/enquiry", "mail.timeout_seconds=3601"},
        {"mail.mode=relay"},
    };
    for (const auto& overrides : badRelays) {
        SCOPED_TRACE(overrides.back());
        EXPECT_THROW(relayOptionsFrom(load(overrides)), Error);
    }
    EXPECT_EQ(relayOptionsFrom(load({"mail.mode=relay", "mail.relay_url=http://127.0.0.1:1/enquiry"})).timeoutSeconds,
              load({}).integer("mail.timeout_seconds"));
}
