#pragma once
// Files the scenes name (pictures, clips, videos, models), found under the app's data
// folder. Pictures are shared between scenes and decoded on first use, or, given a work
// queue, begin to decode there as soon as a scene names them.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Texture.h"

namespace velmora {

// The app's settings as texts, for scene values written as {"setting": KEY}.
class SettingLookup {
public:
    virtual ~SettingLookup() = default;
    [[nodiscard]] virtual std::optional<std::string> lookup(std::string_view key) const = 0;
};

class Assets {
public:
    using ImageDecoder = std::function<Pixels(const std::string& file)>;

    // With a budget, the pictures' memory counts against it (see PictureBudget).
    Assets(std::string dataDir, ImageDecoder decoder, PictureBudget* budget = nullptr)
        : dataDir_(std::move(dataDir)), decoder_(std::move(decoder)), budget_(budget) {}

    [[nodiscard]] const std::string& dataDir() const { return dataDir_; }
    // An asset's absolute path; an Error when no such file exists.
    [[nodiscard]] std::string resolve(std::string_view assetPath) const;
    TexturePtr texture(std::string_view assetPath);
    void decodeAheadOn(WorkQueue* work) { work_ = work; }

private:
    std::string dataDir_;
    ImageDecoder decoder_;
    PictureBudget* budget_;
    WorkQueue* work_ = nullptr;
    std::map<std::string, TexturePtr, std::less<>> textures_;
};

}  // namespace velmora
