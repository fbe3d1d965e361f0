/*
 * Builds an AR target in code and drives it one frame at a time, so tests can see what its handler
 * does when tracking changes. A test calls build(), which assembles the parts and runs one frame;
 * track() then scripts a status and steps the engine, whose Feed phase lets the tracker pass the
 * change on, and run() lets time go by. The outcome is read from the part pointers, the recording
 * services and the captured log lines. Those pointers refer to objects the scene owns, so after
 * freshScene() a test has to build again before it follows them.
 */
#pragma once
// One printed target built in code, its tracker fed by the scripted backend, and the
// services its controller reaches, all on the fixed clock.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ar/TrackableEventHandler.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/clips/BakedClip.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/render/Render.h"
#include "platform/stats/TranscriptStats.h"
#include "platform/tracking/ScriptedTrackerBackend.h"
#include "platform/tracking/Tracker.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"
#include "platform/video/GeneratedVideo.h"
#include "platform/video/VideoTexturePlayer.h"

namespace velmora::testing {

constexpr double kFrame = 1.0 / 60;

// Records which files are opened; a stream never gets past opening.
inline GeneratedVideoService recordingVideo() {
    return GeneratedVideoService({.openingPolls = std::numeric_limits<int>::max()});
}

// An 8x2 sheet, one colour per frame: frame i is the pixel column i (1x2), red = 30 * i.
inline Pixels stripPixels() {
    // Every byte starts at 255, so green, blue and alpha stay full and the loop has to write red
    // alone.
    Pixels pixels{8, 2, std::vector<std::uint8_t>(8 * 2 * 4, 255)};
    for (int x = 0; x < 8; ++x) {
        // Four bytes per pixel, row by row: pixel (3, 1) starts at byte (1 * 8 + 3) * 4 = 44 and
        // gets red 90. The largest value, 30 * 7 = 210, still fits a byte.
        for (int y = 0; y < 2; ++y) pixels.rgba[(y * 8 + x) * 4] = static_cast<std::uint8_t>(30 * x);
    }
    return pixels;
}

// The clip of that sheet; `image` stands for its picture (the pixels above when none).
inline ClipSheetPtr stripSheet(TexturePtr image = nullptr) {
    if (!image) image = std::make_shared<Texture>("strip.png", stripPixels());
    // The lambda ignores the path it is asked for and returns the texture in hand, so no picture
    // file is read.
    return std::make_shared<const ClipSheet>(ClipSheet::parse(
        "strip.json",
        R"({"image": "strip.png", "fps": 10, "frames": [[0,0,1,2],[1,0,1,2],[2,0,1,2],[3,0,1,2],[4,0,1,2],
            [5,0,1,2],[6,0,1,2],[7,0,1,2]], "sequences": [{"name": "intro", "first": 0, "last": 3},
            {"name": "idle", "first": 4, "last": 7}]})",
        [&](const std::string&) { return image; }));
}

// Member order matters: the tracker is built from the engine and the backend, so both are declared
// ahead of it and outlive it.
struct TargetFixture : ::testing::Test {
    mutable Engine engine;
    NullAudioOutput audio;
    TranscriptStats stats;
    GeneratedVideoService video = recordingVideo();
    ScriptedTrackerBackend backend;
    Tracker tracker{engine, backend};
    std::vector<std::string> lines;

    // The target's parts, in the order a scene lists them: the video surface ahead of
    // the model, unless a test asks otherwise.
    SceneObject* target = nullptr;
    ImageTarget* image = nullptr;
    TrackableEventHandler* handler = nullptr;
    MeshRenderer* surface = nullptr;
    VideoTexturePlayer* player = nullptr;
    SceneObject* model = nullptr;
    MeshRenderer* modelRenderer = nullptr;
    Collider* collider = nullptr;
    Canvas* canvas = nullptr;
    std::vector<Button*> buttons;
    AudioSource* sound = nullptr;
    BakedClip* clip = nullptr;

    // Services, log sink and feed step are in place before the first scene, so that whatever
    // starts in a scene finds them.
    TargetFixture() {
        engine.services().provide<AudioOutput>(audio);
        engine.services().provide<Stats>(stats);
        engine.services().provide<VideoService>(video);
        engine.log().addSink([this](std::string_view line) { lines.emplace_back(line); });
        engine.addFrameService(Engine::Phase::Feed, [this] { tracker.feed(); });
        freshScene();
    }
    // Replaces the scene: the targets built so far end.
    void freshScene() { engine.scenes().install(std::make_unique<Scene>(engine, "AR")); }
    [[nodiscard]] Scene& scene() const { return engine.scenes().current(); }
    // Ends the scene while the services and `lines` still exist, since parts may stop sounds or
    // log as they end.
    ~TargetFixture() override { engine.scenes().unload(); }

    struct Options {
        // Only the handler gets this name. The ImageTarget is fixed at "Card_Test", the name
        // track() scripts, so changing this one alters the recorded event and not the tracking.
        std::string targetName = "Card_Test";
        std::string videoPath = "content/ar/test.mp4";
        bool withTracker = true;
        bool modelFirst = false;
        int businessCardDelay = 2;
    };

    // Builds the target with every kind of content and runs its start-up frame.
    TrackableEventHandler& build(TargetType type, const Options& o) {
        // The buttons are appended, unlike the single pointers; without this, buttons[0] would
        // still point into an earlier target.
        buttons.clear();
        target = &scene().createRoot("Target");
        if (o.withTracker) {
            image = &target->addComponent<ImageTarget>();
            image->targetName = "Card_Test";
        }
        auto addModel = [&] {
            model = &target->createChild("Model");
            modelRenderer = &model->addComponent<MeshRenderer>();
            modelRenderer->mesh = "cube";
            collider = &model->addComponent<Collider>();
        };
        // Child order decides which active renderer a search from the target meets first.
        if (o.modelFirst) addModel();
        SceneObject& video = target->createChild("Video");
        surface = &video.addComponent<MeshRenderer>();
        player = &video.addComponent<VideoTexturePlayer>();
        // Starts out true so that a test can see the handler switch it off.
        player->autoPlay = true;
        player->targetRenderer = surface;
        if (!o.modelFirst) addModel();
        SceneObject& ui = target->createChild("Canvas");
        canvas = &ui.addComponent<Canvas>();
        for (const char* name : {"Website", "eMail"}) buttons.push_back(&ui.createChild(name).addComponent<Button>());
        sound = &target->createChild("Sound").addComponent<AudioSource>();
        sound->clip = std::make_shared<AudioClip>(AudioClip{"jingle.wav", "/nowhere/jingle.wav"});
        SceneObject& anim = target->createChild("Anim");
        anim.addComponent<MeshRenderer>();
        clip = &anim.addComponent<BakedClip>();
        clip->clip = stripSheet();
        // Starts at frame 4, so a rewind into the sequence can be told from a plain reset to frame
        // 0.
        clip->sequence = "idle";

        handler = &target->addComponent<TrackableEventHandler>();
        handler->targetType = type;
        handler->targetName = o.targetName;
        handler->videoPath = o.videoPath;
        handler->businessCardDelay = o.businessCardDelay;
        handler->ModelHolder = model;
        handler->VideoTextureBlack = std::make_shared<Texture>("black.png", Pixels{1, 1, {0, 0, 0, 255}});
        handler->VideoTextureGreen = std::make_shared<Texture>("green.png", Pixels{1, 1, {0, 255, 0, 255}});
        // 51 / 255 = 0.2, so the material should carry the colour (0, 1, 0.2, 1).
        handler->greenscreenColour = {0, 255, 51, 255};
        handler->greenscreenSensitivity = 0.3f;
        handler->greenscreenSmooth = 0.05f;
        engine.step(kFrame);  // start-up
        return *handler;
    }
    TrackableEventHandler& build(TargetType type) { return build(type, Options{}); }

    void track(TrackingStatus status) {
        backend.set("Card_Test", status);
        engine.step(kFrame);
    }
    void run(double seconds) {
        // The tolerance absorbs rounding in the summed frame times: run(0.5) takes 30 steps, where
        // a sum just short of 0.5 would otherwise add a 31st.
        for (double t = 0; t < seconds - 1e-9; t += kFrame) engine.step(kFrame);
    }

    // Everything the common show/hide switches.
    [[nodiscard]] bool shown() const {
        // Reads the enabled flags alone, so a model whose object is inactive can still count as
        // shown. This is not the opposite of hidden(): when the parts disagree, both return false.
        return surface->enabled() && modelRenderer->enabled() && collider->enabled() && canvas->enabled();
    }
    [[nodiscard]] bool hidden() const {
        return !surface->enabled() && !modelRenderer->enabled() && !collider->enabled() && !canvas->enabled();
    }
    [[nodiscard]] bool interactable() const { return buttons[0]->interactable && buttons[1]->interactable; }
    [[nodiscard]] bool heldBack() const { return !buttons[0]->interactable && !buttons[1]->interactable; }
    [[nodiscard]] int linesContaining(const std::string& text) const {
        int n = 0;
        // The comparison adds 1 or 0, so a line holding the text twice counts once.
        for (const auto& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
};

}  // namespace velmora::testing
