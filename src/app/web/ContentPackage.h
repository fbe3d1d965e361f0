#pragma once
// Files the page fetches when they are first needed instead of before its first frame: a
// package of emscripten's file packager (NAME.data, the files end to end, and NAME.json,
// where each one starts and ends), fetched from beside the page and unpacked into the
// page's file system. A package that cannot be had is one log line; the scene that wanted
// it then loads without it and reports what it misses.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

struct ContentPackageOptions {
    std::string name;                            // NAME.data and NAME.json beside the page
    std::function<void(std::string_view)> log;   // the outcome, one line
    std::function<void(double share)> progress;  // of the data fetched so far; 1 at the end
};

class ContentPackage {
public:
    explicit ContentPackage(ContentPackageOptions options);

    // Starts fetching on the first call; true once the files are in place or fetching failed.
    bool ready();

    struct Transfer;  // what the browser's callbacks fill in

private:
    void unpack();

    ContentPackageOptions options_;
    std::shared_ptr<Transfer> transfer_;
    std::size_t dataSize_ = 0;  // known once the list is in
    bool done_ = false;
};

}  // namespace velmora
