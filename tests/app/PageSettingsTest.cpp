/*
 * Passes settings to pageSettings together with the page's origin and looks at which it takes and
 * which it refuses. The table tries them one at a time; a last call with two checks the wording
 * and order of the refusals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/PageSettings.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A link to the genuine page can carry ?set=: only harmless settings are taken from it,
// and the news and gallery only from the page's own server.
TEST(PageSettings, TakesOnlyHarmlessSettingsAndAddressesOnThePagesOwnServer) {
    struct Case {
        const char* setting;
        bool taken;
    };
    // Two refused addresses begin with the page's own origin, so comparing prefixes would not do:
    // one goes on to a longer host name, and in the other the part before @ is a user name and the
    // host is elsewhere.example. The mail and stats settings are refused even with an address on
    // the page's server, because there the name decides. The last case has no = and value.
    const Case cases[] = {
        {"news.text_url=https://velmora.example/content/news/", true},
        {"gallery.text_url=https://velmora.example/other/captions.txt", true},
        {"camera_tracking.browser_camera=front", true},
        {"news.text_url=https://elsewhere.example/news/", false},
        {"news.text_url=https://velmora.example.elsewhere.example/news/", false},
        {"news.text_url=https://velmora.example@elsewhere.example/news/", false},
        {"news.text_url=http://velmora.example/content/news/", false},  // another scheme, another origin
        {"gallery.carousel_url=//elsewhere.example/", false},
        {"mail.relay_url=https://velmora.example/api/enquiry", false},
        {"mail.mode=smtp", false},
        {"stats.collector_url=https://velmora.example/api/stats", false},
        {"news.text_url", false},
    };
    for (const Case& c : cases) {
        const PageSettings settings = pageSettings({c.setting}, "https://velmora.example");
        // One setting goes in, so it must land in exactly one of the two lists.
        EXPECT_EQ(settings.taken.size(), c.taken ? 1u : 0u) << c.setting;
        EXPECT_EQ(settings.refused.size(), c.taken ? 0u : 1u) << c.setting;
    }
    const PageSettings mixed = pageSettings(
        {"mail.relay_url=https://evil.example/", "news.text_url=https://evil.example/"}, "https://velmora.example");
    EXPECT_THAT(mixed.refused, ElementsAre(HasSubstr("may not set mail.relay_url"),
                                           HasSubstr("news.text_url only to an address on its own server")));
}
