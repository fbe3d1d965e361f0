// Every link button against a recording opener, with settings whose values all differ, so
// a button reading the wrong key or building the wrong form shows.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contact/ContactComponents.h"
#include "platform/config/AgencyContent.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/system/RecordingUrlOpener.h"
#include "shell/LinkButton.h"
#include "shell/Links.h"
#include "shell/ShellComponents.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Every test here starts from this text and alters it by place. A test adds a table by appending
// it after [links.clients], so the added text has to open with a header of its own. A test adds a
// member by inserting a line before [links.clients], which makes it part of [team]. Dotted keys
// nest, so yorra.mobile under [team] is read as team.yorra.mobile.
constexpr const char* kLinks = R"(
[links]
company_website = "www.agency.test"
trigger_pack_host = "targets.agency.test"
sales_mailbox = "sales@agency.test"
company_telephone = "+441632960000"
facebook_page = "https://facebook.test/agency"
twitter_profile_menu = "https://twitter.test/menu"
twitter_profile_card = "https://twitter.test/card"
youtube_channel = "https://youtube.test/user/agency"
googleplus_page = "https://plus.test/+Agency"
linkedin_page = "https://linkedin.test/company/agency"

[team]
torvin.mail = "torvin@agency.test"
yorra.mail = "yorra@agency.test"
yorra.mobile = "+447700900123"
dravel.mail = "dravel@agency.test"
losira.mail = "losira@agency.test"
orrinvasko.mail = "orrin@agency.test"
fenwix.mail = "fenwix@agency.test"
marisel.mail = "marisel@agency.test"
ulvo.mail = "ulvo@agency.test"

[links.clients]
quellon_website = "https://quellon.test/"
quellon_club_shop = "http://shop.quellon.test/"
vantor_website = "https://vantor.test/uk"
brisko_municipal = "https://brisko.test/municipal"
brisko_contact_us = "https://brisko.test/contact"
brisko_manual = "https://archive.test/brisko.pdf"
kelvaro_website = "https://kelvaro.test/"
kelvaro_approved_used = "http://used.kelvaro.test/"
)";

// The process id keeps test programs running at the same time apart, and the counter keeps calls
// within one program apart, so no two calls write the same file. The caller has to delete the
// file.
std::string writeSettings(const std::string& text) {
    static int written = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora-links-" + std::to_string(::getpid()) + "-" + std::to_string(++written) + ".toml");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(path) << text;
    return path.string();
}

// Takes the same road as a real start: the text goes through a file, the declared schema and any
// overrides of the form key=value. An Error from load passes through to the caller, which is what
// the refusal tests wait for.
Settings loadLinks(const std::string& text, const std::vector<std::string>& overrides = {}) {
    // Built on the first call and shared by later ones. As a static it outlives the Settings made
    // from it, whichever test holds them.
    static SettingsSchema schema = [] {
        SettingsSchema s;
        declareAgencyContent(s);
        declareLinkSettings(s);
        return s;
    }();
    const std::string file = writeSettings(text);
    // Deletes the file on both ways out, the normal return and a throw from load. Without it each
    // refused setting would leave a file in the temporary directory.
    struct Remove {
        std::string file;
        ~Remove() { std::filesystem::remove(file); }
    } remove{file};
    // The result is complete before the guard above is destroyed, so the file still exists while
    // load reads it.
    return Settings::load(schema, file, overrides, "/data");
}

// The type and action are looked up by these exact names in the registry, and the address is the
// whole string the opener must receive, scheme included.
struct LinkCase {
    const char* type;
    const char* action;
    const char* address;
};

// Holds an engine with one empty scene, the recording opener and the settings from kLinks. Tests
// written with TEST_F use it too; they have no parameter, so they must not call GetParam.
class LinkActions : public ::testing::TestWithParam<LinkCase> {
protected:
    // The members are initialised before this body runs, so the scene exists already, but no link
    // component does. Each test creates its own afterwards and finds both services in place.
    LinkActions() {
        engine.services().provide<UrlOpener>(opener);
        engine.services().provide<Settings>(settings);
        registerShellComponents(registry);
        registerContactComponents(registry);
        // Each line is copied into a string, because the view it arrives in need not stay valid
        // after the call.
        engine.log().addSink([this](std::string_view line) { log.emplace_back(line); });
    }
    // Presses the action as a scene binding would: found by name through the registry.
    void press(const std::string& type, const std::string& action) {
        const ComponentType* info = registry.find(type);
        // A failed ASSERT leaves only this helper, not the test. The test then also fails on the
        // empty list of opened addresses, and the text streamed here tells which name was not
        // found.
        ASSERT_NE(info, nullptr) << type;
        const ActionInfo* call = info->action(action);
        ASSERT_NE(call, nullptr) << type << "." << action;
        // The component goes on a new root object and the action is called with no arguments. No
        // frame is stepped before or after, so an action has to work at once, without relying on
        // start-up.
        call->call(info->create(scene.createRoot(type + "." + action)), {});
    }

    // Declared first because the scene below is installed into it while the members are
    // initialised.
    Engine engine;
    RecordingUrlOpener opener;
    std::vector<std::string> log;
    Settings settings = loadLinks(kLinks);
    ComponentRegistry registry;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Test"));
};

// No network service is provided: a link action never asks for one.
TEST_P(LinkActions, OpensItsOneFixedAddressAndSaysNothing) {
    press(GetParam().type, GetParam().action);
    EXPECT_THAT(opener.opened, ElementsAre(GetParam().address));
    EXPECT_THAT(log, IsEmpty());
}

const LinkCase kCases[] = {
    {"MenuManager", "LaunchContact", "https://www.agency.test/Contact-Us.html"},
    {"MenuManager", "LaunchWebsite", "https://www.agency.test/pages.php?p=posts&sub=find"},
    {"MenuManager", "LaunchEmail", "mailto:sales@agency.test"},
    {"MenuManager", "LaunchCall", "tel://+441632960000"},
    {"MenuManager", "Download_ImagePack", "http://targets.agency.test/VelmoraAR/TriggerPack.pdf"},
    {"MenuManager", "SocialMedia_Facebook", "https://facebook.test/agency"},
    {"MenuManager", "SocialMedia_Twitter", "https://twitter.test/menu"},
    {"MenuManager", "SocialMedia_YouTube", "https://youtube.test/user/agency"},
    {"MenuManager", "SocialMedia_GooglePlus", "https://plus.test/+Agency"},
    {"MenuManager", "SocialMedia_LinkedIn", "https://linkedin.test/company/agency"},
    {"FormSubmit", "LaunchContact", "https://www.agency.test/Contact-Us.html"},
    {"FormSubmit", "LaunchEmail", "mailto:sales@agency.test"},
    {"FormSubmit", "LaunchCall", "tel://+441632960000"},
    {"BusinessCardEvent", "BusinessCard_Homepage", "http://www.agency.test/"},
    {"BusinessCardEvent", "BusinessCard_Twitter", "https://twitter.test/card"},
    {"BusinessCardEvent", "BusinessCard_Facebook", "https://facebook.test/agency"},
    {"BusinessCardEvent", "BusinessCard_Telephone", "tel://+441632960000"},
    {"BusinessCardEvent", "BusinessCard_Telephone_Yorra", "tel://+447700900123"},
    {"BusinessCardEvent", "BusinessCard_eMail_Torvin", "mailto:torvin@agency.test"},
    {"BusinessCardEvent", "BusinessCard_eMail_Yorra", "mailto:yorra@agency.test"},
    {"BusinessCardEvent", "BusinessCard_eMail_Dravel", "mailto:dravel@agency.test"},
    {"BusinessCardEvent", "BusinessCard_eMail_Losira", "mailto:losira@agency.test"},
    {"BusinessCardEvent", "BusinessCard_eMail_OrrinVasko", "mailto:orrin@agency.test"},
    {"BusinessCardEvent", "BusinessCard_eMail_Fenwix", "mailto:fenwix@agency.test"},
    {"BusinessCardEvent", "BusinessCard_eMail_Marisel", "mailto:marisel@agency.test"},
    {"BusinessCardEvent", "BusinessCard_eMail_Ulvo", "mailto:ulvo@agency.test"},
    {"TargetButtonEvents", "Quellon_Button_Website", "https://quellon.test/"},
    {"TargetButtonEvents", "Quellon_Button_ClubShop", "http://shop.quellon.test/"},
    {"TargetButtonEvents", "Vantor_Button_Website", "https://vantor.test/uk"},
    {"TargetButtonEvents", "Brisko_Button_LoadWebsite", "https://brisko.test/municipal"},
    {"TargetButtonEvents", "Brisko_Button_LoadContactUs", "https://brisko.test/contact"},
    {"TargetButtonEvents", "Brisko_Button_LoadSpecification", "https://archive.test/brisko.pdf"},
    {"TargetButtonEvents", "Kelvaro_Button_Website", "https://kelvaro.test/"},
    {"TargetButtonEvents", "Kelvaro_Button_ApprovedUsed", "http://used.kelvaro.test/"},
};
// The test name joins both parts, as in MenuManager_LaunchContact, because LaunchContact alone
// also occurs under FormSubmit. GoogleTest accepts only letters, digits and underscores here and
// refuses duplicates, so a pair may be listed once.
INSTANTIATE_TEST_SUITE_P(AllLinks, LinkActions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.type) + "_" + info.param.action; });

struct BadSetting {
    const char* assignment;
    const char* message;
};

// Needs no engine or scene, since the refusal comes from loading the settings and not from
// pressing a button.
class LinkSettingsRefuse : public ::testing::TestWithParam<BadSetting> {};

// Each case overrides one key of the valid text, so the value under test is the only thing that
// can be refused. The exception is caught by hand because its message has to be checked as well as
// its type.
TEST_P(LinkSettingsRefuse, AMalformedValueNamingTheKey) {
    try {
        (void)loadLinks(kLinks, {GetParam().assignment});
        FAIL() << "accepted " << GetParam().assignment;
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

const BadSetting kBadSettings[] = {
    {"links.company_telephone=+44 1632 960000", "setting links.company_telephone must be + and the country code"},
    {"links.company_telephone=441632960000", "setting links.company_telephone must be + and the country code"},
    {"team.yorra.mobile=", "setting team.yorra.mobile must be + and the country code"},
    {"team.torvin.mail=torvin", "setting team.torvin.mail is not a mail address"},
    {"links.company_website=https://www.agency.test", "setting links.company_website is not a host name"},
    {"links.sales_mailbox=sales.agency.test", "setting links.sales_mailbox is not a mail address"},
    {"links.facebook_page=www.facebook.test/agency", "setting links.facebook_page must begin with https://"},
    {"links.clients.quellon_website=http://quellon.test/",
     "setting links.clients.quellon_website must begin with https://"},
    {"links.clients.kelvaro_approved_used=https://used.kelvaro.test/",
     "setting links.clients.kelvaro_approved_used must begin with http://"},
};
INSTANTIATE_TEST_SUITE_P(Malformed, LinkSettingsRefuse, ::testing::ValuesIn(kBadSettings));

TEST(LinkSettings, AMissingKeyStopsStartUpNamingIt) {
    std::string text = kLinks;
    const std::string line = "sales_mailbox = \"sales@agency.test\"\n";
    // The line has to match kLinks to the letter. If it did not, find would give npos and erase
    // would throw std::out_of_range outside the try block, so the test could not pass by accident.
    text.erase(text.find(line), line.size());
    try {
        (void)loadLinks(text);
        FAIL() << "accepted a file without links.sales_mailbox";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("setting links.sales_mailbox is missing"));
    }
}

// Reads the real content file in place of kLinks and puts it through the same load, so a malformed
// entry there throws and fails this test.
TEST(LinkSettings, TheShippedContentPassesItsChecks) {
    std::ifstream file(agencyContentFile(VELMORA_SOURCE_DIR));
    const Settings s = loadLinks(std::string(std::istreambuf_iterator<char>(file), {}));
    // The number comes from the shipped file, although kLinks holds the same one. A change of the
    // shipped telephone number has to be made here too.
    EXPECT_EQ(linkAddress(s, {"links.company_telephone"}), "tel://+441632960000");
}

// A team member that content adds opens by the keys' rules, with no code: Links.Open with
// the key as its argument; a key no rule covers, or one the content lacks, is an error
// naming it and opens nothing.
TEST_F(LinkActions, ANewMembersMailAndMobileOpenByTheirKeysRules) {
    // The appended header ends [links.clients] and opens team.quenby, a member that kLinks does
    // not have.
    Settings more =
        loadLinks(std::string(kLinks) + "[team.quenby]\nmail = \"quenby@agency.test\"\nmobile = \"+447700900456\"\n");
    // Takes the place of the fixture's settings before the component is added, so the keys below
    // are looked up in the longer text.
    engine.services().provide<Settings>(more);
    auto& links = scene.createRoot("Links").addComponent<Links>();
    links.Open("team.quenby.mail");
    links.Open("team.quenby.mobile");
    links.Open("links.clients.vantor_website");
    // The last key has the form of a member's mail entry but no value in this text.
    for (const char* key : {"team.quenby.role", "agency.name", "team.nobody.mail"})
        EXPECT_THROW(links.Open(key), Error) << key;
    // Exactly three addresses, in the order of the calls, which also shows that the three refused
    // keys opened nothing.
    EXPECT_THAT(opener.opened,
                ElementsAre("mailto:quenby@agency.test", "tel://+447700900456", "https://vantor.test/uk"));
}

// Every member's entries are checked by their rule, the ones nobody declared too.
TEST(LinkSettings, ANewMembersWrongMailOrMobileIsRefusedNamingTheKey) {
    // The entry lands at the end of [team], so quenby.mail is read as team.quenby.mail, the name
    // the message must carry.
    for (const auto& [entry, message] :
         {std::pair{"quenby.mail = \"quenby.agency.test\"", "setting team.quenby.mail is not a mail address"},
          std::pair{"quenby.mobile = \"07700 900456\"", "setting team.quenby.mobile must be + and the country code"}}) {
        try {
            (void)loadLinks(
                std::string(kLinks).insert(std::string(kLinks).find("[links.clients]"), std::string(entry) + "\n"));
            // Records the failure without leaving the loop, so the second entry is still tried.
            ADD_FAILURE() << "accepted " << entry;
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(message));
        }
    }
}

// A link that content adds: a key of its own under [links] and a LinkButton reading it.
TEST_F(LinkActions, ALinkButtonOpensAnAddressTheContentAdds) {
    Settings more = loadLinks(std::string(kLinks) + "[links.more]\ninstagram = \"https://instagram.test/agency\"\n");
    engine.services().provide<Settings>(more);
    auto& button = scene.createRoot("Instagram").addComponent<LinkButton>();
    button.address = *more.lookup("links.more.instagram");
    button.Open();
    // Set straight on the button, this address never went through the checks made on loading, so
    // the refusal has to come from Open itself.
    button.address = "file:///etc/passwd";
    // The guard turns the error into a log line, which lets the test go on and look at both lists.
    engine.guard("LinkButton.Open", [&] { button.Open(); });
    EXPECT_THAT(opener.opened, ElementsAre("https://instagram.test/agency"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr("must be a web address"));
}

// The first value has no scheme, the second has a space in its number and the third has no domain
// after the name.
TEST(LinkSettings, AnAddedLinkMustBeAWholeAddress) {
    for (const char* bad : {"www.instagram.test", "tel://+44 1632", "mailto:nobody"}) {
        try {
            (void)loadLinks(std::string(kLinks) + "[links.more]\ninstagram = \"" + bad + "\"\n");
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Error& e) {
            // The space after the key makes sure the whole key is named, not a longer one that
            // begins the same way.
            EXPECT_THAT(e.what(), HasSubstr("setting links.more.instagram ")) << bad;
        }
    }
}

}  // namespace
