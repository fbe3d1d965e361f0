#pragma once
// `--watch`: the window reloads the current scene when a scene, template, setting or
// content file changes. A file that fails keeps the running scene and shows the problem
// over it, so an author sees what to fix without a restart.
#include <filesystem>
#include <map>
#include <string>

#include "app/App.h"
#include "app/FileChanges.h"

namespace velmora {

class LiveReload {
public:
    explicit LiveReload(App& app);

    // Once a frame: reloads when a watched file changed since the last look (told by the
    // kernel where it can, else by looking at every file).
    void poll();
    // Reloads the current scene with fresh settings now; false when it failed, and then the
    // running scene shows why.
    bool reload();
    [[nodiscard]] const std::string& problem() const { return problem_; }

private:
    struct Stamp {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    [[nodiscard]] std::map<std::string, Stamp> stamps() const;
    void show(const std::string& problem);

    App& app_;
    std::unique_ptr<FileChanges> changes_;
    std::map<std::string, Stamp> seen_;  // without changes_
    std::string problem_;
};

}  // namespace velmora
