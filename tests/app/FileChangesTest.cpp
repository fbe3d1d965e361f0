/*
 * Takes one watcher through a chain of edits in a scratch folder and asks changed() after each
 * step. The answers build on each other: a change not yet told would spoil the next expectation of
 * false, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/FileChanges.h"

using namespace velmora;
namespace fs = std::filesystem;

// What --watch is told: any change in the scene folders, new folders included, and the
// settings files however an editor saves them, but not their neighbours.
TEST(FileChanges, TellsChangesInTheTreeAndToTheWatchedFilesOnly) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-changes-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes" / "ar");
    fs::create_directories(dir / "config");
    std::ofstream(dir / "config" / "settings.toml") << "a = 1\n";
    const auto changes = FileChanges::watch({dir / "scenes"}, {dir / "config" / "settings.toml"});
    ASSERT_NE(changes, nullptr);
    // Files made before the watch began do not count as changes.
    EXPECT_FALSE(changes->changed());

    std::ofstream(dir / "scenes" / "ar" / "cards.json") << "{}";
    EXPECT_TRUE(changes->changed());
    EXPECT_FALSE(changes->changed()) << "each change is told once";

    fs::create_directories(dir / "scenes" / "menu");
    EXPECT_TRUE(changes->changed());
    // Without the question just above, the folder's own creation could make this one pass.
    std::ofstream(dir / "scenes" / "menu" / "team.json") << "{}";
    EXPECT_TRUE(changes->changed()) << "a folder made after the start is watched too";

    std::ofstream(dir / "config" / "notes.txt") << "not a setting";
    EXPECT_FALSE(changes->changed());
    std::ofstream(dir / "config" / "settings.toml.new") << "a = 2\n";
    // The rename puts a different file under the watched name, so the watch has to hold for the
    // name and not just for the file first found there.
    fs::rename(dir / "config" / "settings.toml.new", dir / "config" / "settings.toml");
    EXPECT_TRUE(changes->changed()) << "saved by renaming over it";
    fs::remove_all(dir);
}
