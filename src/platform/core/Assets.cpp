/*
 * Finds asset files under the data folder and keeps one shared texture per requested path, so a
 * repeated request returns before the disk is touched.
 */
#include "platform/core/Assets.h"

#include <filesystem>

#include "platform/core/Error.h"

namespace velmora {

std::string Assets::resolve(std::string_view assetPath) const {
    const std::filesystem::path relative(assetPath);
    const std::filesystem::path full = relative.is_absolute() ? relative : std::filesystem::path(dataDir_) / relative;
    if (!std::filesystem::is_regular_file(full)) throw Error("no file " + full.string());
    return full.string();
}

TexturePtr Assets::texture(std::string_view assetPath) {
    if (auto it = textures_.find(assetPath); it != textures_.end()) return it->second;
    const std::string file = resolve(assetPath);
    const std::string name = std::filesystem::path(file).filename().string();
    auto texture = std::make_shared<Texture>(
        name, [decoder = decoder_, file] { return decoder(file); }, budget_);
    if (work_ != nullptr) texture->decodeAhead(*work_);
    // The key is the path as requested, not the resolved file: "a.png" and "./a.png" give two
    // textures.
    textures_.emplace(std::string(assetPath), texture);
    return texture;
}

}  // namespace velmora
