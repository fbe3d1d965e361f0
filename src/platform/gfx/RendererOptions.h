#pragma once
// What the scene renderer is set up with, and what the input side adds to one frame.
#include <cstddef>
#include <string>

#include "platform/core/Math.h"

namespace velmora {

class SceneObject;
class InputField;

struct RendererOptions {
    int width = 1080;  // the scene's design size
    int height = 1920;
    std::string fontDir = "/usr/share/fonts/truetype/dejavu";
    std::string dataDir;                   // relative model paths are found here
    double cameraFovY = 60;                // the camera's vertical field of view, as the tracker assumes it
    Color ground{0.16f, 0.17f, 0.19f, 1};  // behind the AR view when there is no camera picture
    // The most bytes of new pictures a frame uploads (0: no limit; TextureCache.h).
    std::size_t uploadBytesPerFrame = 0;
    // Text pictures are made on a thread of their own, so a long article never holds up a
    // frame; a draw waits at most pictureWaitSeconds for those and for scene pictures still
    // decoding ahead (Texture::decodeAhead). Until a text is ready its widget shows the
    // picture it had (or none), and picturesWaiting() says so. Off, each draw makes every
    // text it needs: the headless runner's frames and pixels stay as they are.
    bool backgroundWork = false;
    double pictureWaitSeconds = 0.002;
};

// What the input side adds to one frame's look.
struct DrawState {
    const SceneObject* pressed = nullptr;  // the button held down
    const InputField* focused = nullptr;
    bool caretVisible = false;
};

}  // namespace velmora
