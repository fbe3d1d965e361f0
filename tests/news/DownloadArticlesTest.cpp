// The article downloader against a scripted web on the fixed clock: what it requests and
// when, how the buttons and the news panel fill, the link button, and every way an
// article or a press can fall short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/MenuWorld.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// Type 2 with a website, type 1 with both addresses, types 3 and 4, type 7, and a
// CR LF file of type 2.
const std::vector<std::string> kArticles = {
    "2\nGallery guide\nA guide for the gallery\nThe whole story.\nhttps://site.test/gallery\n",
    " 1 \nStudio app\nOur app\nGet it now.\nhttps://site.test/app-page\nline five\nhttps://apps.test/download\n",
    "3\nCoasters\nThey rise\nAnd burst.\n",
    "4\nNew studio\nWe moved\nCome and see.\n",
    "7\nOdd type\nUnknown\nStill shown.\nhttps://site.test/odd\n",
    "2\r\nWindows file\r\nWith CR LF\r\nBody text\r\nhttps://site.test/crlf\r\n",
};

}  // namespace

// Reads the tiles, the panel and the link back from the scene, so the tests compare what is on
// display and not just the downloader's own lists.
class DownloadArticlesTest : public MenuWorld {
protected:
    // Labels of tiles 0 to 5 in order. A tile the downloader has not written yet still gives the
    // scene's own text.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (int k = 0; k < 6; ++k) out.push_back(text("Canvas/SubMenus/News/" + std::to_string(k) + "/Label"));
        return out;
    }
    std::vector<std::string> buttonPictures() const {
        std::vector<std::string> out;
        for (int k = 0; k < 6; ++k) out.push_back(picture("Canvas/SubMenus/News/" + std::to_string(k) + "/Image"));
        return out;
    }
    // Title, sub-heading, content and picture name, in that order. Comparing all four at once
    // shows how far a press got before it stopped.
    std::vector<std::string> panel() const {
        return {text("Canvas/Panels/NewsPanel/Title"), text("Canvas/Panels/NewsPanel/SubHeading"),
                text("Canvas/Panels/NewsPanel/Content"), picture("Canvas/Panels/NewsPanel/ImageHolder")};
    }
    bool linkShown() const { return at("Canvas/Panels/NewsPanel/ArticleButton").activeSelf(); }
    std::string linkLabel() const { return text("Canvas/Panels/NewsPanel/ArticleButton"); }
    // The guard turns an error thrown by the press into a log line, so a test can go on and check
    // both the log and the opened addresses.
    void pressLink() {
        engine.guard("press", [this] { news().ArticleButtonPress(); });
    }
    // Each tile starts with a different text, so a tile that was skipped can be told from one that
    // was filled.
    const std::vector<std::string> sceneLabels{"scene label 0", "scene label 1", "scene label 2",
                                               "scene label 3", "scene label 4", "scene label 5"};
};

TEST_F(DownloadArticlesTest, StartsByItselfWithEmptyListsAndSendsNothingBeforeTheFirstFrame) {
    load();
    engine.step(kFrame);  // start-up
    // The flag is already true while both lists are empty: it does not mean that any article has
    // arrived.
    EXPECT_TRUE(news().contentRetrieved);
    EXPECT_FALSE(news().noInternet);
    EXPECT_THAT(news().ArticleText, IsEmpty());
    EXPECT_THAT(news().ArticleImage, IsEmpty());
    EXPECT_THAT(sent, IsEmpty());
}

TEST_F(DownloadArticlesTest, RequestsFilesOneToSixInOrderEachAFrameAfterThePreviousFinished) {
    serveAll(kArticles);
    loadAndDownload();
    // Runs on well past the last request, so a file fetched a second time would show up as an
    // extra entry.
    frames(30);
    std::vector<Sent> expected;
    for (int n = 1; n <= 6; ++n) {
        // Text and picture n go out together and come back in that frame; n + 1 goes out
        // one frame after n has been handed back.
        const auto frame = static_cast<std::uint64_t>(n + 1);
        // Article 1 goes out in frame 2 and article 6 in frame 7. The matcher checks order too, so
        // the text has to be requested before its picture.
        expected.push_back({kBase + std::to_string(n) + ".txt", frame});
        expected.push_back({kBase + std::to_string(n) + ".jpg", frame});
    }
    EXPECT_THAT(sent, ElementsAreArray(expected));
    EXPECT_THAT(news().ArticleText, ElementsAreArray(kArticles));
    EXPECT_THAT(news().ArticleImage, SizeIs(6));
}

TEST_F(DownloadArticlesTest, LabelsAndPicturesChangeInOneStepWhenTheirSixthFileArrives) {
    serveAll(kArticles);
    load();
    // Holds a new entry just when the labels differ from the previous frame. Two entries at the
    // end therefore mean a single change from scene texts to titles, with no half-filled state
    // between.
    std::vector<std::vector<std::string>> seen;
    for (int i = 0; i < 14; ++i) {
        engine.step(kFrame);
        if (seen.empty() || seen.back() != labels()) seen.push_back(labels());
        // In every frame either all six tiles are without a picture or all six pictures have
        // arrived; a tile filled early fails here.
        EXPECT_TRUE(buttonPictures() == std::vector<std::string>(6, "none") || news().ArticleImage.size() == 6);
    }
    EXPECT_THAT(seen, ElementsAre(sceneLabels, std::vector<std::string>{"Gallery guide", "Studio app", "Coasters",
                                                                        "New studio", "Odd type", "Windows file\r"}));
    EXPECT_THAT(buttonPictures(), ElementsAre("1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"));
    EXPECT_THAT(takeLog(), IsEmpty());
}

TEST_F(DownloadArticlesTest, AnArticlePressFillsThePanelAndTheLinkOpensTheWebsite) {
    serveAll(kArticles);
    loadAndDownload();
    pressArticle("0");
    EXPECT_THAT(panel(), ElementsAre("Gallery guide", "A guide for the gallery", "The whole story.", "1.jpg"));
    EXPECT_TRUE(linkShown());
    EXPECT_EQ(linkLabel(), "Visit Website Here");
    pressLink();
    EXPECT_THAT(opener.opened, ElementsAre("https://site.test/gallery"));
}

TEST_F(DownloadArticlesTest, TypeOneWithBlanksOrACarriageReturnOpensTheDownloadLineNeverLineFive) {
    serveAll(
        {"1\r\nA\nB\nC\nweb\nfive\nhttps://apps.test/a\n", kArticles[1], "3\nx\ny\nz\n", "4\nx\ny\nz\n", "x\n", "x\n"});
    loadAndDownload();
    for (const char* name : {"0", "1"}) {
        pressArticle(name);
        EXPECT_EQ(linkLabel(), "Download App Here") << name;
        pressLink();
    }
    EXPECT_THAT(opener.opened, ElementsAre("https://apps.test/a", "https://apps.test/download"));
}

TEST_F(DownloadArticlesTest, TypesThreeAndFourHideTheLinkAndAnUnknownTypeLeavesItAsItWas) {
    serveAll(kArticles);
    loadAndDownload();
    pressArticle("0");  // type 2: shown
    // An unknown type fills the panel but does not touch the link, so the label and visibility
    // left by article 0 remain.
    pressArticle("4");  // type 7
    EXPECT_TRUE(linkShown());
    EXPECT_EQ(linkLabel(), "Visit Website Here");
    EXPECT_EQ(text("Canvas/Panels/NewsPanel/Title"), "Odd type");
    pressLink();  // still opens by the stored type 7: nothing
    EXPECT_THAT(opener.opened, IsEmpty());
    for (const char* hiding : {"2", "3"}) {
        // Brings the link back up before each hiding article, so the second round does not pass
        // merely because the first left it hidden.
        pressArticle("0");
        pressArticle(hiding);
        EXPECT_FALSE(linkShown()) << hiding;
        pressArticle("4");
        EXPECT_FALSE(linkShown()) << "type 7 after " << hiding;
    }
}

TEST_F(DownloadArticlesTest, CrLfFileKeepsTheCarriageReturnsButReadsItsType) {
    serveAll(kArticles);
    loadAndDownload();
    pressArticle("5");
    EXPECT_THAT(panel(), ElementsAre("Windows file\r", "With CR LF\r", "Body text\r", "6.jpg"));
    EXPECT_EQ(linkLabel(), "Visit Website Here");
    pressLink();
    EXPECT_THAT(opener.opened, ElementsAre("https://site.test/crlf\r"));
}

TEST_F(DownloadArticlesTest, AByteOrderMarkBeforeTheTypeLineIsNoPartOfIt) {
    std::vector<std::string> articles = kArticles;
    // The three bytes are the UTF-8 byte order mark. If they stayed in front of the "2", the type
    // would not read as 2 and the link would not get its website label.
    articles[0] = "\xEF\xBB\xBF" + articles[0];
    serveAll(articles);
    loadAndDownload();
    pressArticle("0");
    EXPECT_THAT(takeLog(), IsEmpty());
    EXPECT_EQ(text("Canvas/Panels/NewsPanel/Title"), "Gallery guide");
    EXPECT_EQ(linkLabel(), "Visit Website Here");
}

// One button name and the article index that a press on it should open.
struct NameCase {
    const char* name;
    int article;  // -1: the panel stays as it was
};

class ArticleNames : public DownloadArticlesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ArticleNames, ReadTheButtonNameAsTheArticleIndex) {
    serveAll(kArticles);
    loadAndDownload();
    // Gives the panel known contents and stores type 4, which the cases outside 0 to 5 then fall
    // back on.
    pressArticle("3");  // type 4: link hidden
    const auto before = panel();
    // Shown by something else: a press outside 0 to 5 still sets the link up, from type 4.
    at("Canvas/Panels/NewsPanel/ArticleButton").setActive(true);
    pressArticle(GetParam().name);
    if (GetParam().article < 0) {
        EXPECT_EQ(panel(), before);
        // The press left the panel alone yet applied the stored type 4 again, which hides the link
        // that was switched on just before.
        EXPECT_FALSE(linkShown());
        pressLink();
        EXPECT_THAT(opener.opened, IsEmpty());
    } else {
        EXPECT_EQ(picture("Canvas/Panels/NewsPanel/ImageHolder"), std::to_string(GetParam().article + 1) + ".jpg");
    }
    EXPECT_THAT(takeLog(), IsEmpty());
}

// Text without a number, an empty name and a number too large for an int all give article 0, while
// a plus sign and blanks are accepted. 6 and -1 are proper numbers just outside the range, so they
// change no article.
INSTANTIATE_TEST_SUITE_P(Names, ArticleNames,
                         ::testing::Values(NameCase{"abc", 0}, NameCase{"", 0}, NameCase{"+2", 2}, NameCase{" 2 ", 2},
                                           NameCase{"6", -1}, NameCase{"-1", -1}, NameCase{"99999999999", 0}));

// A download that failed is never shown as an article: its tile says so and it is
// fetched again until it arrives.
TEST_F(DownloadArticlesTest, WithoutNetworkTheTilesSayTheNewsCouldNotLoadAndEachFailureIsLogged) {
    loadAndDownload();  // nothing served
    EXPECT_EQ(labels(), std::vector<std::string>(6, "Could not load this article"));
    EXPECT_THAT(buttonPictures(), ElementsAreArray(std::vector<std::string>(6, "picture-unavailable.png")));
    const auto lines = takeLog();
    // Six articles with one line for the text and one for the picture; the text's line comes
    // first.
    ASSERT_THAT(lines, SizeIs(12));
    EXPECT_EQ(lines[0], std::string("News article ") + kBase + "1.txt not loaded: HTTP 404");
    EXPECT_EQ(lines[1], std::string("News picture ") + kBase + "1.jpg not loaded: HTTP 404");
}

TEST_F(DownloadArticlesTest, TheTilesFillOnceTheServerAnswersWithoutAnotherLoad) {
    loadAndDownload();
    serveAll(kArticles);
    // Forgets the failed first round, so the count below covers the retries alone.
    sent.clear();
    frames(60 * 3);  // the first retry comes 2 s after the first round
    EXPECT_THAT(labels(),
                ElementsAre("Gallery guide", "Studio app", "Coasters", "New studio", "Odd type", "Windows file\r"));
    EXPECT_THAT(buttonPictures(), ElementsAre("1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"));
    EXPECT_THAT(sent, SizeIs(12));  // each file once more, no more
    pressArticle("1");
    EXPECT_EQ(linkLabel(), "Download App Here");
}

// While the network seems up, the rounds come 2, 4, 8, ... seconds apart; without it
// nothing is sent, and its return starts a round at once.
TEST_F(DownloadArticlesTest, RetriesWaitLongerEachRoundAndAReturningNetworkRetriesAtOnce) {
    loadAndDownload();
    // A round asks for 1.txt again as long as that file has failed, so its requests mark the
    // rounds. Inside the lambda, the local vector hides the fixture's frames() function.
    const auto roundsSent = [this] {
        std::vector<std::uint64_t> frames;
        for (const Sent& s : sent)
            if (s.url == std::string(kBase) + "1.txt") frames.push_back(s.frame);
        return frames;
    };
    // Waits of 2, 4 and 8 s put the retries at about 2, 6 and 14 s. The next would come near 30 s,
    // so 16 s holds exactly three.
    frames(60 * 16);
    const auto rounds = roundsSent();
    ASSERT_THAT(rounds, SizeIs(4));  // the first download and retries after 2, 4 and 8 s
    // Starts at 2 because two gaps need three rounds. The gaps are roughly 120, 240 and 480
    // frames, each longer than the one before.
    for (std::size_t i = 2; i < rounds.size(); ++i) EXPECT_GT(rounds[i] - rounds[i - 1], rounds[i - 1] - rounds[i - 2]);

    network.value = Reachability::NotReachable;
    // Long enough to pass the retry that would have been due near 30 s, so the unchanged count
    // shows that the missing network held it back.
    frames(60 * 40);
    EXPECT_THAT(roundsSent(), SizeIs(4));
    serveAll(kArticles);
    network.value = Reachability::CarrierData;
    // One second is shorter than even the shortest wait of 2 s, so the label can fill in time only
    // if the return itself started a round.
    frames(60);
    EXPECT_EQ(labels().front(), "Gallery guide");
}

TEST_F(DownloadArticlesTest, ATileThatDidNotLoadOpensATryAgainThatFetchesItAndShowsTheArticle) {
    network.value = Reachability::NotReachable;  // no timed retries: only the visitor's
    loadAndDownload();
    pressArticle("0");
    EXPECT_THAT(panel(), ElementsAre("Could not load this article", "The connection to the news failed.",
                                     ::testing::StartsWith("It loads by itself"), "picture-unavailable.png"));
    EXPECT_TRUE(linkShown());
    EXPECT_EQ(linkLabel(), "Try again");
    // These frames let that attempt fail before the articles are served; otherwise it could
    // succeed and the link would not be what fetched the article.
    frames(60);  // the press itself tried once more, in vain
    serveAll(kArticles);
    // Ten seconds with the files available and still the failure text: without a network no timed
    // retry picks them up.
    frames(60 * 10);
    EXPECT_EQ(text("Canvas/Panels/NewsPanel/Title"), "Could not load this article");
    pressLink();
    frames(60);
    EXPECT_THAT(panel(), ElementsAre("Gallery guide", "A guide for the gallery", "The whole story.", "1.jpg"));
    EXPECT_EQ(linkLabel(), "Visit Website Here");
    // The same button first fetched and now links: the "Try again" press must not have opened an
    // address.
    EXPECT_THAT(opener.opened, IsEmpty());
    pressLink();
    EXPECT_THAT(opener.opened, ElementsAre("https://site.test/gallery"));
}

// A body past the limit is used up to it, never in the middle of a character, and the
// other articles are untouched.
TEST_F(DownloadArticlesTest, AnArticlePastTheTextLimitIsCutAtACharacterAndStillOpens) {
    auto texts = kArticles;
    // The three heading lines take 2 + 10 + 4 = 16 bytes and the letters 120, so the accented
    // character fills bytes 136 and 137, counted from 0.
    texts[3] = "4\nLong read\nSub\n" + std::string(120, 'a') + "\xC3\xA9" + std::string(100, 'b') + "\n";
    // The limit of 137 takes in just the first byte of that character. The cut therefore moves
    // back to 136, which is the limit - 1 in the log line.
    const std::size_t limit = 16 + 120 + 1;  // ends inside the two bytes of the e with an accent
    // The other articles have to fit, or they would be cut as well and add log lines of their own.
    for (const std::string& t : kArticles) ASSERT_LE(t.size(), limit);
    serveAll(texts);
    scripted.limitTexts(limit);
    loadAndDownload();
    EXPECT_THAT(labels(),
                ElementsAre("Gallery guide", "Studio app", "Coasters", "Long read", "Odd type", "Windows file\r"));
    EXPECT_THAT(takeLog(),
                ElementsAre(std::string("News article ") + kBase + "4.txt was cut at " + std::to_string(limit - 1) +
                            " bytes: the body is larger than " + std::to_string(limit) + " bytes"));
    pressArticle("3");
    EXPECT_EQ(text("Canvas/Panels/NewsPanel/Content"), std::string(120, 'a'));
    // Ten seconds, well past the 2 s after which a failed file would be requested again.
    frames(600);
    EXPECT_THAT(sent, SizeIs(12));  // a cut article is no failure to fetch again
}

TEST_F(DownloadArticlesTest, AShortArticleStopsTheLabellingAtItsButtonAndLaterArticlesStillOpen) {
    auto texts = kArticles;
    texts[2] = "3";  // one line only
    serveAll(texts);
    loadAndDownload();
    EXPECT_THAT(labels(), ElementsAre("Gallery guide", "Studio app", "scene label 2", "scene label 3", "scene label 4",
                                      "scene label 5"));
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("index 1 is out of range for the lines of Article2")));
    pressArticle("3");
    EXPECT_EQ(text("Canvas/Panels/NewsPanel/Title"), "New studio");
}

TEST_F(DownloadArticlesTest, APressBeforeTheTextsArriveStopsAtTheTypeLine) {
    serveAll(kArticles);
    scripted.hold(std::string(kBase) + "1.txt");
    loadAndDownload();
    pressArticle("0");
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("index 0 is out of range for the lines of Article0")));
    EXPECT_THAT(panel(), ElementsAre("scene title", "scene sub-heading", "scene content", "none"));
    EXPECT_FALSE(linkShown());
}

TEST_F(DownloadArticlesTest, APressBeforeThePicturesArriveTakesTheTypeThenStops) {
    serveAll(kArticles);
    scripted.hold(std::string(kBase) + "1.jpg");
    loadAndDownload();
    // Labels wait for the sixth text, so this also shows that the texts go on arriving while the
    // first picture is held.
    EXPECT_EQ(labels().front(), "Gallery guide");
    pressArticle("0");
    // The picture is looked up after the type is stored but before any panel text is written,
    // which is why the panel below is untouched.
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("index 0 is out of range for ArticleImage")));
    EXPECT_THAT(panel(), ElementsAre("scene title", "scene sub-heading", "scene content", "none"));
    EXPECT_FALSE(linkShown());
    pressLink();  // the type was taken: the link press already follows it
    EXPECT_THAT(opener.opened, ElementsAre("https://site.test/gallery"));
}

TEST_F(DownloadArticlesTest, AnArticleWithoutBodyShowsWhatItHasAndLeavesTheLinkAlone) {
    serveAll({"2\nOnly a title\nand a sub-heading", "", "", "", "", ""});
    loadAndDownload();
    // Drops what the empty articles logged while loading, so that the check below sees the press
    // alone.
    takeLog();
    pressArticle("0");
    EXPECT_THAT(panel(), ElementsAre("Only a title", "and a sub-heading", "scene content", "1.jpg"));
    EXPECT_FALSE(linkShown());
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("index 3 is out of range for the lines of Article0")));
}

TEST_F(DownloadArticlesTest, ALinkPressWhoseAddressLineIsMissingOpensNothing) {
    serveAll({"2\nt\ns\nbody", "1\nt\ns\nbody\nweb\n", "", "", "", ""});
    loadAndDownload();
    takeLog();
    for (const char* name : {"0", "1"}) {
        pressArticle(name);
        // Filling the panel does not check the address, so the link appears and the gap shows up
        // when it is pressed.
        EXPECT_TRUE(linkShown());
        pressLink();
    }
    EXPECT_THAT(opener.opened, IsEmpty());
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("index 4 is out of range"), HasSubstr("index 6 is out of range")));
}

TEST_F(DownloadArticlesTest, BadBytesNeverCrashAndEndThePressWithOneLine) {
    // The explicit length of 8 keeps the leading null byte; built from the literal alone, the
    // string would end there and be empty.
    const std::string binary("\x00\xff\x10\n\x80\x81\n\n", 8);
    serveAll({"99999999999\na\nb\nc\n", binary, std::string(1 << 20, 'x'), "2\n" + std::string(100000, 'y') + "\nb\nc",
              "", ""});
    loadAndDownload();
    takeLog();
    for (const char* name : {"0", "1", "2"}) {
        pressArticle(name);
        // Each of the three presses ends before anything is written to the panel, so the scene's
        // texts hold through the whole loop.
        EXPECT_THAT(panel(), ElementsAre("scene title", "scene sub-heading", "scene content", "none")) << name;
        EXPECT_THAT(takeLog(), SizeIs(1)) << name;
    }
    // Length alone is no error: with a valid type line, a title of 100000 characters is shown
    // whole.
    pressArticle("3");
    EXPECT_EQ(text("Canvas/Panels/NewsPanel/Title").size(), 100000u);
}

TEST_F(DownloadArticlesTest, TheNetworkCheckShowsTheErrorPanelAndALaterCheckOnlyClearsTheFlag) {
    // With the downloader disabled it does not start by itself, so the flags, log lines and
    // requests below come from the direct calls.
    load(MenuSceneOptions{.downloaderEnabled = false});
    network.value = Reachability::NotReachable;
    news().Verify_GetContent();
    EXPECT_TRUE(news().noInternet);
    EXPECT_TRUE(active("Canvas/ErrorPanel"));
    for (Reachability r : {Reachability::CarrierData, Reachability::LocalNetwork}) {
        network.value = r;
        news().Verify_GetContent();
        EXPECT_FALSE(news().noInternet);
    }
    // A successful check resets the flag but does not close the panel that the failed one opened.
    EXPECT_TRUE(active("Canvas/ErrorPanel"));
    EXPECT_THAT(takeLog(), ElementsAre("Network not Available", "Network Available", "Network Available"));
    // The check by itself neither marks the content as retrieved nor sends a request, even after
    // some frames have run.
    EXPECT_FALSE(news().contentRetrieved);
    frames(5);
    EXPECT_THAT(sent, IsEmpty());
}
