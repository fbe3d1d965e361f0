/*
 * Tests audio at three levels: clip fields resolved by the scene loader, AudioSource against a
 * null output that counts starts, and the SDL mixer output with real files. The files come from a
 * temporary folder that lives as long as the test's DataDir object. In the output's interface a
 * voice is identified by an address, which is the source itself in one test and a plain local
 * variable in another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures/TargetFixture.h"
#include "platform/audio/AudioComponents.h"
#include "platform/audio/SdlMixerOutput.h"
#include "platform/clips/ClipComponents.h"
#include "platform/core/Error.h"
#include "platform/core/SceneLoader.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::HasSubstr;

namespace {

// A temporary data folder holding a one-second 16-bit mono WAV and a file that is not one.
struct DataDir {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Within one process the path is the same each time, so only one DataDir may exist at once.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-audio-" + std::to_string(getpid()));
    DataDir() {
        std::filesystem::create_directories(dir / "content");
        std::ofstream wav(dir / "content/beep.wav", std::ios::binary);
        // One second of 22050 samples at two bytes each gives 44100 bytes of sound data.
        const std::uint32_t rate = 22050, bytes = rate * 2;
        // Writes the value in the host's byte order; WAV fields are little-endian, so the header
        // comes out right on a little-endian machine.
        auto u32 = [&](std::uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
        wav << "RIFF";
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data header make 36, so the field holds 44136.
        u32(36 + bytes);
        wav << "WAVEfmt ";
        // Format chunk of 16 bytes: PCM, one channel, sample rate, bytes per second, bytes per
        // sample frame, bits per sample.
        u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
        wav << "data";
        u32(bytes);
        // The sign flips every 25 samples, a square wave with a period of 50 samples, or 441 Hz.
        for (std::uint32_t i = 0; i < rate; ++i) u16(static_cast<std::uint16_t>((i / 25) % 2 ? 8000 : -8000));
        std::ofstream(dir / "content/broken.wav") << "not a sound";
    }
    ~DataDir() { std::filesystem::remove_all(dir); }
    [[nodiscard]] std::string path(const char* file) const { return (dir / file).string(); }
};

}  // namespace

TEST(AudioClipField, ScenesNameClipsByPathAndAMissingFileStopsTheLoad) {
    DataDir data;
    Engine engine;
    ComponentRegistry registry;
    registerAudioComponents(registry);
    // The scene holds no pictures, so the image decoder is a stub returning empty pixels.
    Assets assets{data.dir.string(), [](const std::string&) { return Pixels{}; }};
    auto scene = loadSceneText(engine, {registry, assets},
                               R"({"scene": "T", "objects": [{"name": "Sound", "components": [
                                   {"type": "AudioSource", "clip": "content/beep.wav"}]}]})",
                               "scenes/T.json");
    const AudioClip& clip = *scene->find("Sound")->get<AudioSource>()->clip;
    EXPECT_EQ(clip.name, "content/beep.wav");
    EXPECT_EQ(clip.path, data.path("content/beep.wav"));
    EXPECT_THROW(loadSceneText(engine, {registry, assets},
                               R"({"scene": "T", "objects": [{"name": "Sound", "components": [
                                   {"type": "AudioSource", "clip": "content/none.wav"}]}]})",
                               "scenes/T.json"),
                 Error);
}

TEST(AudioSource, PlaysFromTheStartStopsAndFallsSilentWhenHidden) {
    Engine engine;
    NullAudioOutput output;
    engine.services().provide<AudioOutput>(output);
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "S"));
    SceneObject& object = scene.createRoot("Sound");
    auto& source = object.addComponent<AudioSource>();
    source.play();  // no clip: nothing
    EXPECT_FALSE(source.isPlaying());
    source.clip = std::make_shared<AudioClip>(AudioClip{"beep.wav", "/beep.wav"});
    source.play();
    source.play();
    // Three calls to play but two starts: the one without a clip never reached the output, and
    // playing again while already playing counts as a new start.
    EXPECT_EQ(output.starts(&source), 2);
    source.stop();
    EXPECT_FALSE(source.isPlaying());
    source.play();
    object.setActive(false);
    EXPECT_FALSE(source.isPlaying());
    // Locals are destroyed in reverse order, so the output goes before the engine. Unloading here
    // ends the source while its output still exists.
    engine.scenes().unload();
}

TEST(SdlMixerOutput, PlaysAndStopsARealFileAndRefusesABrokenOne) {
    // Has to come before the output is created, since SDL reads the variable when it opens audio;
    // the dummy driver needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    DataDir data;
    SdlMixerOutput output;
    const AudioClip beep{"beep.wav", data.path("content/beep.wav")};
    // Only the two addresses matter as voice identities; the equal values show that they are not
    // compared.
    const int voiceA = 0, voiceB = 0;
    output.play(&voiceA, beep);
    output.play(&voiceB, beep);
    EXPECT_TRUE(output.isPlaying(&voiceA));
    output.stop(&voiceA);
    EXPECT_FALSE(output.isPlaying(&voiceA));
    EXPECT_TRUE(output.isPlaying(&voiceB));
    // Caught by hand because EXPECT_THROW would check the type but not the message.
    try {
        output.play(&voiceB, {"broken.wav", data.path("content/broken.wav")});
        ADD_FAILURE() << "a broken file played";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot decode broken.wav"));
    }
    EXPECT_FALSE(output.isPlaying(&voiceB));  // the broken file replaced what it played
}
