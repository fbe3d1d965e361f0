// The trigger pack the menu's link opens, as the server hands it out of the shipped content:
// a page for every printed target, each the very picture the tracker looks for, so a pack
// left stale by a changed target fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <httplib.h>

#include "fixtures/ServerProcess.h"

using namespace velmora::testing;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(TriggerPack, IsServedAtTheLinksPathWithAPageForEachShippedTarget) {
    TempDir logs{"velmora-trigger-pack"};
    ServerProcess server({"server.access_log=" + (logs.path() / "access.log").string()});
    httplib::Client client("127.0.0.1", server.port());
    const auto pack = client.Get("/VelmoraAR/TriggerPack.pdf");
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->status, 200);
    EXPECT_EQ(pack->get_header_value("Content-Type"), "application/pdf");
    ASSERT_TRUE(pack->body.starts_with("%PDF-"));

    std::size_t targets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/content/targets")) {
        if (entry.path().extension() != ".jpg") continue;
        ++targets;
        EXPECT_NE(pack->body.find(readFile(entry.path())), std::string::npos)
            << entry.path().filename() << " is not in the pack as shipped";
    }
    EXPECT_EQ(count(pack->body, "/Type /Page "), targets);
}
