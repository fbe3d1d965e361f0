// The Menu scene end to end: `velmora run` against a real HTTP server serving the sample
// news, pressing menu -> Latest News -> article -> link, checked on the transcript; and
// the news healing once a server that was down comes up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/HeadlessApp.h"
#include "fixtures/NewsServer.h"

using namespace velmora::testing;
using ::testing::ElementsAreArray;

namespace {

// Binary mode keeps the bytes as they are on disk, including any carriage returns. A file that
// cannot be opened gives an empty string rather than an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the scenario; the transcript's lines and the exit code.
std::pair<std::vector<std::string>, int> run(const std::string& scenario, const std::string& textUrl) {
    const auto file = std::filesystem::temp_directory_path() / "velmora-menu-run.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child process opens it.
    std::ofstream(file) << scenario;
    // Standard error is merged into the same pipe, so anything the program prints there also
    // becomes a transcript line and counts in an exact comparison.
    const std::string command = std::string(VELMORA_EXE) +
                                " --data " VELMORA_SOURCE_DIR " --set news.text_url=" + textUrl + " run " +
                                file.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    // Reads until fread returns 0 at end of file. Draining the pipe before pclose matters, because
    // a child blocked on a full pipe would never exit.
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose waits for the child and returns a wait status, not the exit code; WEXITSTATUS
    // extracts the code below.
    const int status = pclose(pipe);
    std::vector<std::string> lines;
    std::istringstream in(out);
    // getline removes only the newline, so a carriage return before it stays in the line. That is
    // why an expected value can end in \r.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return {lines, WEXITSTATUS(status)};
}

}  // namespace

TEST(MenuRun, MenuToLatestNewsToArticleToLink) {
    NewsServer server;
    for (int n = 1; n <= 6; ++n) {
        for (const char* extension : {".txt", ".jpg"}) {
            const std::string name = std::to_string(n) + extension;
            server.serve("/news/" + name, readFile(VELMORA_SOURCE_DIR "/content/news/" + name));
        }
    }
    // List indexes count from zero: buttonlist[3] is the fourth tile and shows 4.jpg, while "press
    // 0" opens the first article, whose picture is 1.jpg.
    const auto [lines, exitCode] = run(R"(load Menu
frames 14
press *Latest News*
get @DownloadArticles.buttonlist[3] text
get @DownloadArticles.buttonlist[3] picture
press 0
seconds 1.0
get @DownloadArticles.Title text
get @DownloadArticles.ImageHolder picture
get ButtonBack active
press ArticleButton
press ButtonBack
get @DownloadArticles.Title active
)",
                                       server.url("/news/"));
    // The match is exact and ordered: the scene line, then twelve requests with each article's
    // text before its picture, then the output of the presses and gets. One extra or swapped line
    // fails the test.
    std::vector<std::string> expected = {"scene: Menu"};
    for (int n = 1; n <= 6; ++n) {
        expected.push_back("request: GET " + server.url("/news/" + std::to_string(n) + ".txt"));
        expected.push_back("request: GET " + server.url("/news/" + std::to_string(n) + ".jpg"));
    }
    for (const char* line : {"log: Content has already been retrieved", "value: Quellon brochure relaunch\r",
                             "value: 4.jpg", "value: A gallery in your pocket", "value: 1.jpg", "value: true",
                             "url: https://www.velmora-design.example/news/harrowgate-gallery-guide",
                             "log: Content has already been retrieved", "value: false"}) {
        expected.emplace_back(line);
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_THAT(lines, ElementsAreArray(expected));
    // Twelve files over at most two connections means that connections have to be reused between
    // requests.
    EXPECT_LE(server.connections(), 2u);
}

// The news server is down when the menu opens and comes up a while later: the tiles fill
// in without the menu being loaded again.
TEST(MenuRun, NewsFromAServerThatComesUpLaterFillsTheTilesWithoutARestart) {
    NewsServer server;
    // The address is needed when the app is built, although no article is served until after the
    // first run.
    HeadlessApp app(VELMORA_SOURCE_DIR, {}, {"news.text_url=" + server.url("/news/")});
    ASSERT_EQ(app.run("network local\nload Menu\nframes 14\npress *Latest News*\n"
                      "get @DownloadArticles.buttonlist[3] text\nget @DownloadArticles.buttonlist[3] picture\n"),
              0);
    for (int n = 1; n <= 6; ++n) {
        for (const char* extension : {".txt", ".jpg"}) {
            const std::string name = std::to_string(n) + extension;
            server.serve("/news/" + name, readFile(VELMORA_SOURCE_DIR "/content/news/" + name));
        }
    }
    // This continues in the same app without another "load Menu", so the tiles must recover by
    // themselves within the simulated wait.
    ASSERT_EQ(
        app.run("seconds 3\nget @DownloadArticles.buttonlist[3] text\nget @DownloadArticles.buttonlist[3] picture\n"
                "press 3\nget @DownloadArticles.Title text\n"),
        0);
    std::vector<std::string> values;
    // The lines cover both runs, so the first two values are the placeholders from before the
    // files were served. Keeping only value lines leaves the number of requests open.
    for (const std::string& line : app.lines())
        if (line.starts_with("value: ")) values.push_back(line);
    EXPECT_THAT(values, ElementsAreArray({"value: Could not load this article", "value: picture-unavailable.png",
                                          "value: Quellon brochure relaunch\r", "value: 4.jpg",
                                          "value: Quellon brochure relaunch\r"}));
}
