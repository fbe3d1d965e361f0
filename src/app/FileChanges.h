#pragma once
// Whether files changed, told by the kernel (inotify) instead of a look at every file:
// a folder of 100,000 scene files costs nothing between changes.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class FileChanges {
public:
    // Watches every folder under `folders` (and those made there later) and each of
    // `files` (through its folder, so that an editor's save by renaming counts); none when
    // the platform has no inotify or refuses the watches.
    static std::unique_ptr<FileChanges> watch(const std::vector<std::filesystem::path>& folders,
                                              const std::vector<std::filesystem::path>& files);
    ~FileChanges();
    FileChanges(const FileChanges&) = delete;
    FileChanges& operator=(const FileChanges&) = delete;

    // Whether anything watched changed since the last call; never waits.
    bool changed();

private:
    explicit FileChanges(int inotify) : inotify_(inotify) {}
    bool watchTree(const std::filesystem::path& folder);

    int inotify_;
    std::map<int, std::filesystem::path> trees_;  // watched folders whose every change counts
    std::set<std::string> filesByDir_;            // "WATCH/NAME" of the single files watched
};

}  // namespace velmora
