/*
 * Turns the asset paths scenes name into existing files under the data folder and keeps one shared
 * texture for each path as spelled. texture() resolves before it stores, so a path that fails
 * leaves no entry.
 */
#include "platform/core/Assets.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Error.h"

namespace velmora {

namespace fs = std::filesystem;

std::string Assets::resolve(std::string_view assetPath) const {
    // Scenes come from authors and downloads alike: a path stays inside the data folder.
    const fs::path relative = fs::path(assetPath).lexically_normal();
    // After normalising, "a/../b.png" is "b.png" and passes, while "a/../../b.png" is "../b.png"
    // and is refused.
    if (relative.empty() || relative.has_root_path() || *relative.begin() == "..") {
        throw Error("the path " + std::string(assetPath) + " leads outside the data folder");
    }
    const fs::path full = fs::path(dataDir_) / relative;
    std::error_code error;
    const bool found = fs::is_regular_file(full, error);
    // A missing file may arrive as an error code too; those two codes go on to the "no file"
    // message.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        throw Error(relative.generic_string() + " cannot be read: " + error.message());
    }
    if (!found) throw Error("no file " + relative.generic_string());
    return full.string();
}

TexturePtr Assets::texture(std::string_view assetPath) {
    if (auto it = textures_.find(assetPath); it != textures_.end()) return it->second;
    const std::string file = resolve(assetPath);
    const std::string name = std::filesystem::path(file).filename().string();
    auto texture = std::make_shared<Texture>(
        name, [decoder = decoder_, file] { return decoder(file); }, budget_);
    if (work_ != nullptr) texture->decodeAhead(*work_);
    textures_.emplace(std::string(assetPath), texture);
    return texture;
}

}  // namespace velmora
