#pragma once
// A picture held on the CPU as 8-bit RGBA rows, top row first. Scene assets decode on
// first use; downloads and video frames arrive decoded. The window uploads a texture
// again whenever its version changes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4
};

class Texture {
public:
    using Decoder = std::function<Pixels()>;

    // A picture that is already decoded.
    Texture(std::string name, Pixels pixels) : name_(std::move(name)), pixels_(std::move(pixels)), decoded_(true) {}
    // A picture decoded on first use.
    Texture(std::string name, Decoder decoder) : name_(std::move(name)), decoder_(std::move(decoder)) {}

    // The platform's picture for a download that failed: a small magenta-and-grey check.
    static std::shared_ptr<Texture> failedLoad();

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const Pixels& pixels() const;
    [[nodiscard]] int width() const { return pixels().width; }
    [[nodiscard]] int height() const { return pixels().height; }
    [[nodiscard]] std::uint64_t version() const { return version_; }

    // Replaces the pixels (video frames); bumps the version so the window re-uploads.
    void update(Pixels pixels);

private:
    std::string name_;
    mutable Pixels pixels_;
    mutable Decoder decoder_;
    mutable bool decoded_ = false;
    std::uint64_t version_ = 1;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace velmora
