/*
 * Checks a data folder by loading it as the app would and gathering what goes wrong into one list.
 * A headless App proves the settings and content, then each scene file goes through the normal
 * loader, and the loaded objects are walked for videos and target pictures. The list is shared by
 * all these steps, so a bad scene does not hide problems in the next one. Only a failure to make
 * the App ends the check early.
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
// checked through the scenes that use them), as paths under it, in a stable order.
std::vector<std::string> sceneFiles(const std::string& dataDir, std::vector<std::string>& problems) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(dataDir) / "scenes")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        // The path is kept relative to the data folder with forward slashes, the form that
        // loadScene takes and that starts each problem line.
        const std::string relative = fs::relative(entry.path(), dataDir).generic_string();
        std::ifstream in(entry.path());
        // The last argument turns parse exceptions off: bad JSON comes back as a discarded value,
        // so one broken file becomes a problem line and the walk goes on. This covers fragments
        // too, since it comes before the test for "scene".
        const auto document = nlohmann::json::parse(in, nullptr, false);
        if (document.is_discarded()) {
            problems.push_back(relative + ": not valid JSON");
        } else if (document.is_object() && document.contains("scene")) {
            files.push_back(relative);
        }
    }
    // Directory iteration has no fixed order, so sorting is what makes two runs over the same
    // files report alike.
    std::sort(files.begin(), files.end());
    return files;
}

// What the loader does not open itself: videos by name and target pictures by quality.
class AssetCheck {
public:
    // Holds references to the assets and the problem list, so both must outlive it; checkContent
    // makes a new one for each scene.
    AssetCheck(const Assets& assets, std::string file, std::vector<std::string>& problems)
        : assets_(assets), file_(std::move(file)), problems_(problems) {}

    // These tests are independent rather than exclusive, because one object may carry several of
    // the components and each must be checked.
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
    // Reports the missing file itself, so a caller only has to stop on false and must not add a
    // second problem.
    bool exists(const SceneObject& object, const std::string& field, const std::string& path) {
        try {
            if (fs::is_regular_file(assets_.resolve(path))) return true;
        } catch (const std::exception&) {
            // a path outside the data folder: as good as missing
        }
        problem(object, field, "no file " + path);
        return false;
    }
    // An empty path counts as no video chosen and passes, unlike a target picture, which must be
    // named.
    void video(const SceneObject& object, const std::string& field, const std::string& path) {
        if (!path.empty()) exists(object, field, path);
    }
    // Each step needs the one before it: a path, a file, a readable picture, then a rating.
    // Returning at the first failure gives at most one problem per picture. With the limit at 60,
    // a score of 60 passes, while 59 is reported as "rates 59/100 as a target, below 60", followed
    // by each piece of advice after "; ".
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
        app = std::make_unique<App>(options, App::Mode::Headless, Observers{});
    } catch (const std::exception& e) {
        out << e.what() << '\n';  // settings and content: the rest cannot load without them
        return 1;
    }
    const std::vector<std::string> scenes = sceneFiles(app->dataDir(), problems);
    for (const std::string& file : scenes) {
        // The try is inside the loop so that a scene that fails to load adds its message and the
        // remaining scenes are still checked.
        try {
            const auto scene =
                loadScene(app->engine(), SceneSources{app->registry(), app->assets(), &app->settings()}, file);
            AssetCheck check(app->assets(), file, problems);
            scene->forEachObject([&](const SceneObject& object) { check.object(object); });
        } catch (const std::exception& e) {
            problems.emplace_back(e.what());
        }
    }
    for (const std::string& p : problems) out << p << '\n';
    if (problems.empty()) out << "checked " << scenes.size() << " scenes: no problems\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace velmora
