/*
 * Puts inotify watches on whole folder trees and on the folders of single files, then has
 * changed() drain the queued events and match each by watch number. A number in trees_ counts
 * whatever the file name; otherwise number and name together must be in filesByDir_. The
 * descriptor has to stay non-blocking, because changed() reads until nothing is left.
 */
#include "app/FileChanges.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kChanges =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

std::unique_ptr<FileChanges> FileChanges::watch(const std::vector<fs::path>& folders,
                                                const std::vector<fs::path>& files) {
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return nullptr;
    // From here the destructor closes the descriptor on each early return.
    std::unique_ptr<FileChanges> changes(new FileChanges(inotify));
    for (const fs::path& folder : folders) {
        if (!changes->watchTree(folder)) return nullptr;
    }
    for (const fs::path& file : files) {
        // inotify gives one number per folder, so files in the same folder share it and the name
        // in the key tells them apart, as in "3/a.json" and "3/b.json".
        const int folder = inotify_add_watch(inotify, file.parent_path().c_str(), kChanges);
        if (folder < 0) return nullptr;
        changes->filesByDir_.insert(std::to_string(folder) + "/" + file.filename().string());
    }
    return changes;
}

FileChanges::~FileChanges() { close(inotify_); }

bool FileChanges::watchTree(const fs::path& folder) {
    const int watched = inotify_add_watch(inotify_, folder.c_str(), kChanges | IN_ONLYDIR);
    if (watched < 0) return false;
    trees_.emplace(watched, folder);
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        if (!it->is_directory(unreadable) || it->is_symlink(unreadable)) continue;
        const int below = inotify_add_watch(inotify_, it->path().c_str(), kChanges | IN_ONLYDIR);
        if (below < 0) return false;
        trees_.emplace(below, it->path());
    }
    return true;
}

bool FileChanges::changed() {
    bool any = false;
    alignas(inotify_event) std::array<char, 16384> buffer;
    for (ssize_t got; (got = read(inotify_, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto& event = *reinterpret_cast<const inotify_event*>(buffer.data() + at);
            // Records vary in length: the header, then `len` bytes of name with padding.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            const std::string name = event.len > 0 ? event.name : "";
            if (const auto tree = trees_.find(event.wd); tree != trees_.end()) {
                any = true;
                // A folder made in a watched tree is watched too, with what it already holds.
                if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) watchTree(tree->second / name);
            } else if ((event.mask & IN_Q_OVERFLOW) || filesByDir_.contains(std::to_string(event.wd) + "/" + name)) {
                // An overflow carries watch number -1, which no tree has, so it lands here. Events
                // were lost, so it counts as a change.
                any = true;
            }
        }
    }
    return any;
}

}  // namespace velmora
