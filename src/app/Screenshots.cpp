/*
 * Draws the current scene into a PNG when the runner meets its screenshot command. The constructor
 * decides once, by the folder, whether there is a renderer, and take() goes by that.
 */
#include "app/Screenshots.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/App.h"
#include "app/Platform.h"
#include "app/Runner.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/image/ImageCodec.h"

namespace velmora {

Screenshots::Screenshots(App& app, std::string dir) : app_(app), dir_(std::move(dir)) {
    if (dir_.empty()) return;
    std::filesystem::create_directories(dir_);
    context_ = GlContext::headless();
    RendererOptions options;
    options.dataDir = app_.dataDir();
    renderer_ = std::make_unique<SceneRenderer>(options);
}

// Defined here, where GlContext is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Screenshots::~Screenshots() {
    renderer_.reset();  // GL objects go while the context is still there
    context_.reset();
}

void Screenshots::take(const std::string& name) {
    // Checked before the renderer, so a bad name fails even when no pictures are written. "menu-2"
    // passes; "", "..", ".a" and "a/b" do not.
    const bool plain = !name.empty() && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
    if (!plain) throw Error("a screenshot name is letters, digits, '.', '-' and '_', not \"" + name + "\"");
    if (!renderer_) return;
    Engine& engine = app_.engine();
    if (!engine.scenes().hasScene()) throw Error("screenshot " + name + ": no scene is loaded");
    renderer_->draw(engine.scenes().current());
    writePng((std::filesystem::path(dir_) / (name + ".png")).string(), renderer_->readPixels());
}

void Screenshots::addTo(Runner& runner) {
    // The command keeps a pointer to this object, which must outlive the runner's last command.
    runner.addCommand("screenshot", [this](const std::string& name) { take(name); });
}

}  // namespace velmora
