/*
 * Checks a data folder without opening a window and prints one line for each problem. A headless
 * app is made first, which reads settings and content; then the folder is searched for scene
 * files, the loader's check builds them, and each scene it hands back has its videos and target
 * pictures looked at. All three stages after the start append to one shared list, so a fault in
 * one scene does not hide those in others.
 */
#include "app/Check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ar/TrackableEventHandler.h"
#include "platform/core/SceneLoader.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/tracking/camera/GrayPicture.h"
#include "platform/tracking/camera/TargetScore.h"
#include "platform/video/VideoPlayer.h"
#include "platform/video/VideoTexturePlayer.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// The scene files of the data folder (those naming a scene; fragments and templates are
// checked through the scenes that use them), as paths under it, in a stable order. A file
// the loader would refuse for its size is refused here unread, and a folder that cannot be
// listed (a link loop, a name too long) is a problem, not the end of the check.
std::vector<std::string> sceneFiles(const std::string& dataDir, std::vector<std::string>& problems) {
    std::vector<std::string> files;
    const fs::path folder = fs::path(dataDir) / "scenes";
    // Turns /data/scenes/AR.json into scenes/AR.json when the data folder is /data, the form the
    // loader takes and the problems print.
    const auto relative = [&dataDir](const fs::path& path) {
        return path.lexically_relative(dataDir).generic_string();
    };
    std::error_code error;
    // When opening the folder or a step fails, the iterator becomes the end and `error` stays set,
    // so the loop stops and the line after it reports the failure. Scene files found before that
    // are still returned.
    for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
        if (error) break;
        // Kept apart from `error`, so that one unreadable file is reported and skipped while the
        // listing goes on.
        std::error_code fileError;
        const fs::path& path = it->path();
        if (path.extension() != ".json") continue;
        const bool regular = it->is_regular_file(fileError);
        if (fileError) {
            problems.push_back(relative(path) + ": cannot be read: " + fileError.message());
            continue;
        }
        if (!regular) continue;
        if (fs::file_size(path, fileError) > sceneLimits::totalBytes) {
            problems.push_back(relative(path) + ": larger than " + std::to_string(sceneLimits::totalBytes >> 20) +
                               " MB, more than a scene may be");
            continue;
        }
        std::ifstream in(path);
        // With exceptions turned off, a syntax error gives a discarded value, which is tested
        // next.
        const auto document = nlohmann::json::parse(in, nullptr, false);
        if (document.is_discarded()) {
            problems.push_back(relative(path) + ": not valid JSON");
        } else if (document.is_object() && document.contains("scene")) {
            files.push_back(relative(path));
        }
    }
    if (error) problems.push_back(relative(folder) + ": cannot be listed: " + error.message());
    std::sort(files.begin(), files.end());
    return files;
}

// What the loader does not open itself: videos by name and target pictures by quality.
class AssetCheck {
public:
    // Keeps references to the assets and the problem list, so both must outlive the check; the
    // file name is its own copy.
    AssetCheck(const Assets& assets, std::string file, std::vector<std::string>& problems)
        : assets_(assets), file_(std::move(file)), problems_(problems) {}

    // The tests are independent, not alternatives: an object carrying both an image target and a
    // video player has both checked.
    void object(const SceneObject& object) {
        if (const auto* target = object.get<ImageTarget>()) picture(object, "ImageTarget.image", target->image);
        if (const auto* handler = object.get<TrackableEventHandler>()) {
            video(object, "TrackableEventHandler.videoPath", handler->videoPath);
        }
        if (const auto* player = object.get<VideoTexturePlayer>()) {
            video(object, "VideoTexturePlayer.fileName", player->fileName);
        }
        if (const auto* player = object.get<VideoPlayer>()) video(object, "VideoPlayer.file", player->file);
    }

private:
    void problem(const SceneObject& object, const std::string& field, const std::string& what) {
        problems_.push_back(file_ + ": " + object.path() + ": " + field + ": " + what);
    }
    // Turns the Error that `resolve` throws into a problem and a false result, so a missing file
    // does not end the check. `picture` needs the result to know whether to go on; `video` has
    // nothing further to do.
    bool exists(const SceneObject& object, const std::string& field, const std::string& path) {
        try {
            static_cast<void>(assets_.resolve(path));
            return true;
        } catch (const Error& e) {
            problem(object, field, e.what());
            return false;
        }
    }
    // An empty path is accepted here, whereas `picture` reports one as a problem.
    void video(const SceneObject& object, const std::string& field, const std::string& path) {
        if (!path.empty()) exists(object, field, path);
    }
    // Stops at the first fault, so a picture yields at most one problem for each object using it.
    // The order matters: the path must resolve before it is read, and the picture must have been
    // read before it is rated. A score equal to the lowest allowed passes; below it, each piece of
    // advice is added after a semicolon.
    void picture(const SceneObject& object, const std::string& field, const std::string& path) {
        if (path.empty()) return problem(object, field, "no target picture");
        if (!exists(object, field, path)) return;
        const cv::Mat gray = readGrayPicture(assets_.resolve(path));
        if (gray.empty()) return problem(object, field, path + " cannot be read as a picture");
        const TargetRating rating = rateTarget(gray);
        if (rating.score >= kLowestTargetScore) return;
        std::string advice;
        for (const std::string& a : rating.advice) advice += "; " + a;
        problem(object, field,
                path + " rates " + std::to_string(rating.score) + "/100 as a target, below " +
                    std::to_string(kLowestTargetScore) + advice);
    }

    const Assets& assets_;
    std::string file_;
    std::vector<std::string>& problems_;
};

}  // namespace

int checkContent(const AppOptions& options, std::ostream& out) {
    std::vector<std::string> problems;
    std::unique_ptr<App> app;
    try {
        // Catches every standard exception, not just Error, so a failed start becomes one printed
        // line and a result of 1.
        app = std::make_unique<App>(options, App::Mode::Headless, Observers{});
    } catch (const std::exception& e) {
        out << printable(e.what()) << '\n';  // settings and content: the rest cannot load without them
        return 1;
    }
    const std::vector<std::string> scenes = sceneFiles(app->dataDir(), problems);
    checkScenes(app->engine(), SceneSources{app->registry(), app->assets(), &app->settings()}, scenes, problems,
                [&](const std::string& file, const Scene& scene) {
                    // A new check for each scene, because its problems begin with that scene's
                    // file name.
                    AssetCheck check(app->assets(), file, problems);
                    scene.forEachObject([&](const SceneObject& object) { check.object(object); });
                });
    for (const std::string& p : problems) out << printable(p) << '\n';
    if (problems.empty()) out << "checked " << scenes.size() << " scenes: no problems\n";
    // The result is 0 only when the list is empty, and 1 otherwise, however many problems there
    // are.
    return problems.empty() ? 0 : 1;
}

}  // namespace velmora
