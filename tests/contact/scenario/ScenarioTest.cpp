#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/ContactFormScene.h"
#include "fixtures/HeadlessApp.h"
#include "fixtures/smtp/SmtpServer.h"

using namespace velmora;
using ::testing::Contains;
using ::testing::Not;

// The form as the menu scene includes it, with its panel open (the menu opens it in the
// app), driven by the headless runner with the app's settings file.
TEST(ContactScenario, SendingTheFormRecordsOneMailWithItsEnvelope) {
    velmora::testing::TempDir data("velmora-contact-scenario");
    velmora::testing::writeContactFormScene(data.path());

    velmora::testing::HeadlessApp form(data.path().string());

    EXPECT_EQ(form.runFile(VELMORA_SOURCE_DIR "/tests/contact/scenario/send-enquiry.txt"), 0) << form.transcript();
    const std::vector<std::string>& lines = form.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("mail: "); }),
              1)
        << form.transcript();
    EXPECT_THAT(lines, Contains("mail: from=no-reply@velmora-design.example to=enquiries@velmora-design.example "
                                "subject=BUSINESS ENQUIRY (via Velmora Design app)"))
        << form.transcript();
}
