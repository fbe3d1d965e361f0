#include "platform/gfx/SceneRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/WorkQueue.h"
#include "platform/core/WorldTransform.h"
#include "platform/gfx/Gl.h"
#include "platform/gfx/Meshes.h"
#include "platform/gfx/Shaders.h"
#include "platform/gfx/TextLayout.h"
#include "platform/image/ImageCodec.h"
#include "platform/render/Render.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/StackLayout.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

template <class T>
const T* enabledOn(const SceneObject& o) {
    const T* c = o.get<T>();
    return c != nullptr && c->enabled() ? c : nullptr;
}

glm::mat4 poseMatrix(const TargetPose& pose) {
    const glm::quat q(pose.rotation.w, pose.rotation.x, pose.rotation.y, pose.rotation.z);
    return glm::translate(glm::mat4(1), {pose.position.x, pose.position.y, pose.position.z}) * glm::mat4_cast(q);
}

// A quad over `r` in the unit "quad" mesh's terms.
glm::mat4 rectMatrix(const Rect& r) {
    return glm::scale(glm::translate(glm::mat4(1), {r.x + r.width / 2, r.y + r.height / 2, 0}), {r.width, r.height, 1});
}

int largestTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return std::max(side, 2048);  // the least any GL ES 3 offers
}

struct GpuMesh {
    gl::VertexArray vao;
    gl::Buffer vbo;
    GLsizei count = 0;
};

GpuMesh upload(const MeshData& data) {
    GpuMesh mesh;
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    mesh.vao = gl::VertexArray(id);
    glGenBuffers(1, &id);
    mesh.vbo = gl::Buffer(id);
    glBindVertexArray(mesh.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glBindVertexArray(0);
    mesh.count = static_cast<GLsizei>(data.vertices.size());
    return mesh;
}

gl::Texture makeTexture(int width, int height, const std::uint8_t* rgba) {
    GLuint id = 0;
    glGenTextures(1, &id);
    gl::Texture texture(id);
    glBindTexture(GL_TEXTURE_2D, id);
    // No mipmaps: building them costs far more than a frame in software GL.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return texture;
}
gl::Texture makeTexture(const Pixels& pixels) { return makeTexture(pixels.width, pixels.height, pixels.rgba.data()); }

// A picture in the GL as bands of rows, top first, each a texture of its own: a large one
// goes in over several draws, and no draw makes (and clears) a texture larger than it may
// hand over. A picture that fits is one band, as one texture always was.
struct Bands {
    struct Band {
        gl::Texture texture;
        int top = 0, rows = 0;
    };
    std::vector<Band> bands;
    int rowsIn = 0;
    int height = 0;  // of the whole picture

    [[nodiscard]] bool done(const Pixels& p) const { return !bands.empty() && rowsIn >= p.height; }
    // The one texture of a picture wholly in one band; 0 otherwise.
    [[nodiscard]] GLuint single() const { return bands.size() == 1 && rowsIn == height ? bands[0].texture.id() : 0; }
    // Puts in further bands of `bandRows` rows while `mayUpload(bytes)` lets each go; true
    // once the whole picture is in.
    template <class MayUpload>
    bool continueWith(const Pixels& p, int bandRows, MayUpload&& mayUpload) {
        const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 4;
        height = p.height;
        while (rowsIn < p.height) {
            const int rows = std::min(bandRows, p.height - rowsIn);
            if (!mayUpload(rowBytes * static_cast<std::size_t>(rows))) break;
            bands.push_back({makeTexture(p.width, rows, p.rgba.data() + rowBytes * static_cast<std::size_t>(rowsIn)),
                             rowsIn, rows});
            rowsIn += rows;
        }
        return done(p);
    }
    // All of it at once.
    void put(const Pixels& p) {
        continueWith(p, p.height, [](std::size_t) { return true; });
    }
};

Vec2 project(const glm::mat4& toClip, float x, float y, int width, int height) {
    const glm::vec4 clip = toClip * glm::vec4(x, y, 0, 1);
    const float w = std::abs(clip.w) < 1e-6f ? 1e-6f : clip.w;
    return {(clip.x / w * 0.5f + 0.5f) * static_cast<float>(width),
            (clip.y / w * 0.5f + 0.5f) * static_cast<float>(height)};
}

// The app's palette, as the menu draws it.
constexpr Color kNavy{0.106f, 0.149f, 0.251f, 1};
constexpr Color kDeepNavy{0.067f, 0.086f, 0.149f, 1};
constexpr Color kAmber{0.949f, 0.722f, 0.294f, 1};
constexpr Color kCream{0.969f, 0.953f, 0.925f, 1};
constexpr Color kInk{0.11f, 0.122f, 0.153f, 1};
constexpr Color kMuted{0.35f, 0.37f, 0.42f, 1};

// How far a print found without a measured pose is tipped back: as a print on a table is
// seen from a phone above it, so that what stands up from it shows its depth.
constexpr float kTableTiltDegrees = -35;

// An average over whole blocks of pixels, so that a large picture shown small keeps its
// detail instead of the sparkle of sampling every fourth pixel (there are no mipmaps).
Pixels shrunk(const Pixels& in, int maxSide) {
    const int factor = std::max(1, (std::max(in.width, in.height) + maxSide - 1) / maxSide);
    if (factor == 1) return in;
    Pixels out{in.width / factor, in.height / factor, {}};
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    const std::size_t row = static_cast<std::size_t>(y * factor + dy) * in.width;
                    for (int dx = 0; dx < factor; ++dx) sum += in.rgba[(row + x * factor + dx) * 4 + c];
                }
                out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] =
                    static_cast<std::uint8_t>(sum / (factor * factor));
            }
        }
    }
    return out;
}

// `inner` of aspect `aspect` (height / width), as large as fits centred in `box`.
Rect contained(const Rect& box, float aspect) {
    const float width = std::min(box.width, box.height / aspect);
    const float height = width * aspect;
    return {box.x + (box.width - width) / 2, box.y + (box.height - height) / 2, width, height};
}

Rect grown(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

}  // namespace

bool targetFound(TrackingStatus s) {
    return s == TrackingStatus::Detected || s == TrackingStatus::Tracked || s == TrackingStatus::ExtendedTracked;
}

TargetPose facingPose(float targetWidth, const RendererOptions& options) {
    const double halfFov = options.cameraFovY * 3.14159265358979323846 / 360.0;
    const double aspect = static_cast<double>(options.width) / options.height;
    const double visibleWidthPerMetre = 2 * std::tan(halfFov) * aspect;
    TargetPose pose;
    pose.position = {0, 0, static_cast<float>(-targetWidth / (0.8 * visibleWidthPerMetre))};
    pose.rotation = Quat::axisAngle({1, 0, 0}, kTableTiltDegrees);
    return pose;
}

bool HitRegion::contains(Vec2 p) const {
    if (!clip.contains(p)) return false;
    // Inside when on the same side of every edge (either winding).
    int sign = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 a = corners[i];
        const Vec2 b = corners[(i + 1) % 4];
        const float side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (side == 0) continue;
        const int s = side > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

struct SceneRenderer::Impl {
    struct UiPass {
        glm::mat4 toClip;
        bool screen = true;   // screen canvases clip with the scissor and snap text to pixels
        float textScale = 1;  // glyph pixels per canvas unit: world canvases draw text finer
    };

    RendererOptions options;
    gl::Framebuffer framebuffer;
    gl::Renderbuffer colour, depth;
    ShaderProgram unlit, chroma, lit;
    GpuMesh quad, cube;
    std::map<std::string, std::optional<GpuMesh>, std::less<>> models;  // nullopt: failed to load
    gl::Texture white;
    int largestSide = largestTextureSide();
    Fonts fonts;        // the main thread's: what a visitor types shows at once
    Fonts workerFonts;  // the text work's alone
    WorkQueue textWork;
    // Until when a draw may wait for pictures being made (with background work).
    std::chrono::steady_clock::time_point waitUntil;
    TexturePtr cameraImage;
    std::uint64_t frame = 0;
    std::vector<HitRegion> regions;
    FieldLayouts fields;

    struct Uploaded {
        std::weak_ptr<const Texture> source;
        std::uint64_t version = 0;
        Bands shown;   // what is drawn
        Bands coming;  // a new picture on its way in
        bool arriving = false;
        int width = 0, height = 0;
        bool opaque = false;  // every pixel's alpha is full: drawn without blending
    };
    std::unordered_map<const Texture*, Uploaded> textures;
    std::size_t uploadedThisFrame = 0;  // bytes of new pictures
    bool textBandGone = false;          // a band of a long text went in this frame
    bool picturesWaiting = false;       // in this frame, left out for now
    std::set<std::string> failedTextures;
    std::map<std::string, TexturePtr, std::less<>> prints;      // targets' reference pictures
    std::map<std::string, TexturePtr, std::less<>> thumbnails;  // the same, shrunk for the drawer

    struct TextEntry {
        std::shared_ptr<const std::string> text;  // what its key looks at
        std::future<TextPicture> making;          // on the text work
        std::optional<TextPicture> made;          // on its way to the GL
        Bands bands;
        int width = 0, height = 0, lineHeight = 0, boxLeft = 0;
        std::vector<TextStop> stops;
        std::uint64_t used = 0;
        [[nodiscard]] bool ready() const { return !made && !bands.bands.empty(); }
    };
    using TextEntryPtr = std::shared_ptr<TextEntry>;
    // A text and how it is drawn (size, weight, colour, alignment, width), hashed once.
    struct TextKey {
        std::string_view text;
        std::string style;
        std::size_t hash = 31 * std::hash<std::string_view>{}(text) + std::hash<std::string>{}(style);
        friend bool operator==(const TextKey& a, const TextKey& b) { return a.text == b.text && a.style == b.style; }
    };
    struct TextKeyHash {
        std::size_t operator()(const TextKey& k) const noexcept { return k.hash; }
    };
    std::unordered_map<TextKey, TextEntryPtr, TextKeyHash> texts;
    // Per text widget: the picture it asked for last (found again without hashing a long
    // text), and the last one shown, which stands in while a new one is made.
    struct TextSite {
        std::string style;
        TextEntryPtr asked, shown;
    };
    std::unordered_map<const void*, TextSite> textSites;
    // How far each input field's text is scrolled inside it, so that the caret stays in view.
    std::unordered_map<const InputField*, Vec2> fieldScroll;

    // Per draw: where log lines go and what input adds.
    const Scene* scene = nullptr;
    const DrawState* state = nullptr;

    explicit Impl(RendererOptions o)
        : options(std::move(o)),
          unlit(makeShader(ShaderKind::Unlit)),
          chroma(makeShader(ShaderKind::Chroma)),
          lit(makeShader(ShaderKind::Lit)),
          quad(upload(quadMesh())),
          cube(upload(cubeMesh())),
          white(makeTexture(Pixels{1, 1, {255, 255, 255, 255}})),
          fonts(options.fontDir, TextLimits{largestSide, TextLimits{}.maxBytes}),
          workerFonts(options.fontDir, TextLimits{largestSide, TextLimits{}.maxBytes}),
          textWork(options.backgroundWork ? WorkQueue::Mode::Thread : WorkQueue::Mode::Inline) {
        GLuint id = 0;
        glGenFramebuffers(1, &id);
        framebuffer = gl::Framebuffer(id);
        glGenRenderbuffers(1, &id);
        colour = gl::Renderbuffer(id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, options.width, options.height);
        glGenRenderbuffers(1, &id);
        depth = gl::Renderbuffer(id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, options.width, options.height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.id());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.id());
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            throw Error("cannot make a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        " RGBA8 framebuffer with depth");
        }
    }

    void log(const std::string& line) const { scene->engine().log().write(line); }

    // Whether `bytes` more of new pictures may go to the GL in this draw: within what is
    // left of the frame's upload limit, or as the frame's first.
    bool mayUpload(std::size_t bytes) {
        if (options.uploadBytesPerFrame == 0) return true;
        if (uploadedThisFrame > 0 && uploadedThisFrame + bytes > options.uploadBytesPerFrame) return false;
        uploadedThisFrame += bytes;
        return true;
    }
    // The rows of one band of `p`: all of them, unless the picture is larger than the
    // upload limit (and than a megabyte).
    [[nodiscard]] int bandRows(const Pixels& p, bool banded) const {
        if (!banded || options.uploadBytesPerFrame == 0) return p.height;
        const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 4;
        const std::size_t bandBytes = std::max<std::size_t>(options.uploadBytesPerFrame, std::size_t{1} << 20);
        return static_cast<int>(std::clamp<std::size_t>(bandBytes / rowBytes, 1, static_cast<std::size_t>(p.height)));
    }
    bool continueUpload(Bands& bands, const Pixels& p, bool banded) {
        return bands.continueWith(p, bandRows(p, banded), [this](std::size_t bytes) { return mayUpload(bytes); });
    }

    // The GL's copy of a picture, in bands when `banded`. A new picture goes in within the
    // frame's upload limit, over several draws when it is larger; until it is wholly in, the
    // one before it is drawn (none: null, left out), as while its pixels are still coming.
    const Bands* bandsOf(const TexturePtr& t, bool banded) {
        if (!t->ready()) {
            picturesWaiting = true;
            return nullptr;
        }
        auto& slot = textures[t.get()];
        if (slot.source.lock() != t) slot = Uploaded{};  // a new texture at a reused address
        if (slot.arriving) {
            continueUpload(slot.coming, t->pixels(), banded);
        } else if (slot.shown.bands.empty() || slot.version != t->version()) {
            if (slot.shown.bands.empty() && t->stillDecodingAt(waitUntil)) {
                picturesWaiting = true;
                return nullptr;
            }
            replace(slot, t, banded);
        }
        if (slot.arriving) {
            if (!slot.coming.done(t->pixels())) {
                picturesWaiting = true;
                return slot.shown.bands.empty() ? nullptr : &slot.shown;
            }
            slot.shown = std::move(slot.coming);
            slot.coming = {};
            slot.arriving = false;
        }
        return &slot.shown;
    }

    // One texture for the whole picture (a mesh's, a rounded rectangle's); 0: left out.
    GLuint textureOf(const TexturePtr& t) {
        if (!t) return white.id();
        const Bands* b = bandsOf(t, false);
        if (b != nullptr && b->single() == 0) {
            textures.erase(t.get());  // put in as bands for a plain rectangle before
            b = bandsOf(t, false);
        }
        return b ? b->single() : 0;
    }

    // Takes up a new picture, or a texture's new version.
    void replace(Uploaded& slot, const TexturePtr& t, bool banded) {
        try {
            // Wider than the GL takes (a video frame, a picture made in code): averaged down,
            // and put in at once.
            Pixels shrunk;
            const Pixels* source = &t->pixels();
            if (source->width > largestSide || source->height > largestSide) {
                shrunk = shrinkToFit(*source, largestSide);
                source = &shrunk;
                banded = false;
            }
            const Pixels& pixels = *source;
            if (pixels.width <= 0 || pixels.height <= 0) throw Error("it is empty");
            if (slot.shown.single() != 0 && slot.width == pixels.width && slot.height == pixels.height) {
                // A new video frame: same size, new pixels into the same texture.
                glBindTexture(GL_TEXTURE_2D, slot.shown.single());
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE,
                                pixels.rgba.data());
            } else {
                slot.coming = {};
                slot.arriving = true;
                continueUpload(slot.coming, pixels, banded);
                slot.width = pixels.width;
                slot.height = pixels.height;
            }
            slot.opaque = true;
            for (std::size_t i = 3; i < pixels.rgba.size() && slot.opaque; i += 4) slot.opaque = pixels.rgba[i] == 255;
        } catch (const std::exception& e) {
            if (failedTextures.insert(t->name()).second) log("cannot show the picture " + t->name() + ": " + e.what());
            slot.shown = {};
            slot.coming = {};
            slot.arriving = false;
            slot.shown.put(Texture::failedLoad()->pixels());
            slot.width = slot.height = 0;
            slot.opaque = true;
        }
        slot.source = t;
        slot.version = t->version();
    }

    // `bands` over `r`, each band over its share of the picture's rows; rows not in yet
    // are left out.
    void drawBands(const glm::mat4& toClip, const Rect& r, const Bands& bands, Color color) {
        if (const GLuint single = bands.single()) return drawRect(toClip, r, single, color);
        const auto rows = static_cast<float>(bands.height);
        for (const Bands::Band& band : bands.bands) {
            const float height = r.height * static_cast<float>(band.rows) / rows;
            const float top = r.y + r.height - r.height * static_cast<float>(band.top) / rows;
            drawRect(toClip, {r.x, top - height, r.width, height}, band.texture.id(), color);
        }
    }

    void forgetStaleTextures() {
        std::erase_if(textures, [](const auto& entry) { return entry.second.source.expired(); });
        std::erase_if(texts, [this](const auto& entry) { return entry.second->used + 120 < frame; });
        std::erase_if(textSites, [this](const auto& site) { return site.second.asked->used + 120 < frame; });
    }

    const GpuMesh* meshOf(const std::string& name) {
        if (name == "quad") return &quad;
        if (name == "cube") return &cube;
        auto it = models.find(name);
        if (it == models.end()) {
            std::optional<GpuMesh> loaded;
            try {
                const std::string path = !name.empty() && name.front() == '/' ? name : options.dataDir + "/" + name;
                loaded = upload(loadObjMesh(path));
            } catch (const std::exception& e) {
                log(e.what());
            }
            it = models.emplace(name, std::move(loaded)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    void drawMesh(const ShaderProgram& s, const GpuMesh& mesh, const glm::mat4& mvp, const glm::mat4& model,
                  GLuint texture, Color color, glm::vec3 round = {}) {
        glUseProgram(s.program.id());
        glUniform3f(s.round, round.x, round.y, round.z);
        glUniformMatrix4fv(s.mvp, 1, GL_FALSE, glm::value_ptr(mvp));
        glUniformMatrix4fv(s.model, 1, GL_FALSE, glm::value_ptr(model));
        glUniform4f(s.color, color.r, color.g, color.b, color.a);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(s.texture, 0);
        glBindVertexArray(mesh.vao.id());
        glDrawArrays(GL_TRIANGLES, 0, mesh.count);
    }

    // A picture (or a plain rectangle) of the scene. Software GL fills pixels slowly, so
    // plain opaque rectangles on the screen are scissored clears, and opaque pictures are
    // drawn without blending.
    void drawPicture(const UiPass& pass, const Rect& r, const TexturePtr& picture, Color color,
                     const std::optional<Rect>& clip, float cornerRadius = 0) {
        if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
        if (cornerRadius > 0) {
            const float radius = std::min(cornerRadius, std::min(r.width, r.height) / 2);
            const glm::mat4 model = rectMatrix(r);
            if (const GLuint texture = textureOf(picture))
                drawMesh(unlit, quad, pass.toClip * model, model, texture, color, {r.width, r.height, radius});
            return;
        }
        if (pass.screen && !picture && color.a >= 1) {
            const Rect area = clip ? clip->intersect(r) : r;
            const auto x0 = static_cast<GLint>(std::ceil(area.x - 0.5f));
            const auto y0 = static_cast<GLint>(std::ceil(area.y - 0.5f));
            const auto x1 = static_cast<GLint>(std::ceil(area.x + area.width - 0.5f));
            const auto y1 = static_cast<GLint>(std::ceil(area.y + area.height - 0.5f));
            if (x1 <= x0 || y1 <= y0) return;
            glEnable(GL_SCISSOR_TEST);
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glClearColor(color.r, color.g, color.b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            setScissor(clip, pass);
            return;
        }
        const Bands* bands = picture ? bandsOf(picture, true) : nullptr;
        if (picture && !bands) return;
        const bool opaque = color.a >= 1 && (!picture || textures[picture.get()].opaque);
        if (opaque) glDisable(GL_BLEND);
        if (bands) {
            drawBands(pass.toClip, r, *bands, color);
        } else {
            drawRect(pass.toClip, r, white.id(), color);
        }
        if (opaque) glEnable(GL_BLEND);
    }

    void drawRect(const glm::mat4& toClip, const Rect& r, GLuint texture, Color color) {
        if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
        const glm::mat4 model = rectMatrix(r);
        drawMesh(unlit, quad, toClip * model, model, texture, color);
    }

    // ---- UI ------------------------------------------------------------------------

    static std::string textStyleKey(int fontSize, bool bold, Color color, HAlign align, int width,
                                    std::optional<bool> plainWrapped) {
        return std::to_string(fontSize) + (bold ? "b" : "r") + std::to_string(static_cast<int>(align)) + ":" +
               std::to_string(width) + ":" + std::to_string(color.r) + "," + std::to_string(color.g) + "," +
               std::to_string(color.b) + "," + std::to_string(color.a) +
               (plainWrapped ? (*plainWrapped ? "pw" : "p") : "");
    }

    const TextEntryPtr& textEntry(const std::string& text, const std::string& style) {
        const TextKey key{text, style};
        if (auto it = texts.find(key); it != texts.end()) return it->second;
        auto entry = std::make_shared<TextEntry>();
        entry->text = std::make_shared<const std::string>(text);
        return texts.emplace(TextKey{*entry->text, style, key.hash}, std::move(entry)).first->second;
    }

    // Takes the made picture's size and places; its pixels go to the GL band by band.
    static void place(TextEntry& entry, TextPicture picture) {
        entry.width = picture.pixels.width;
        entry.height = picture.pixels.height;
        entry.lineHeight = picture.lineHeight;
        entry.boxLeft = picture.boxLeft;
        entry.stops = std::move(picture.stops);
        entry.made = std::move(picture);
    }
    // Puts the made picture in the GL: at once, or, with an upload limit, a long text in
    // bands of a megabyte, one a frame from the top, where the page begins.
    void uploadMade(TextEntry& entry) {
        constexpr std::size_t kTextBandBytes = std::size_t{1} << 20;
        const Pixels& p = entry.made->pixels;
        const bool whole = options.uploadBytesPerFrame == 0 || p.rgba.size() <= kTextBandBytes;
        const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 4;
        const int rows =
            whole ? p.height : static_cast<int>(std::clamp<std::size_t>(kTextBandBytes / rowBytes, 1, p.height));
        if (entry.bands.continueWith(p, rows, [&](std::size_t) { return whole || !std::exchange(textBandGone, true); }))
            entry.made.reset();
    }

    // The picture of a text, made on the text work. One not ready within this draw's wait
    // leaves the last picture `site` showed (or none) in its place; a later draw takes it up.
    // A long one shows from its first band on.
    const TextEntry* textPicture(const std::string& text, int fontSize, bool bold, Color color, HAlign align, int width,
                                 const void* site = nullptr) {
        std::string style = textStyleKey(fontSize, bold, color, align, width, std::nullopt);
        TextSite* at = site ? &textSites[site] : nullptr;
        const bool same = at && at->asked && at->style == style && *at->asked->text == text;
        const TextEntryPtr entry = same ? at->asked : textEntry(text, style);
        if (at) {
            at->style = std::move(style);
            at->asked = entry;
        }
        entry->used = frame;
        if (!entry->ready()) {
            if (!entry->made) {
                if (!entry->making.valid()) {
                    entry->making = textWork.run([this, text = entry->text, fontSize, bold, color, align, width] {
                        return workerFonts.render(parseRichText(*text, color), fontSize, bold, align, width);
                    });
                }
                if (entry->making.wait_until(waitUntil) == std::future_status::ready)
                    place(*entry, entry->making.get());
            }
            if (entry->made) uploadMade(*entry);
            if (entry->bands.bands.empty()) {
                picturesWaiting = true;
                if (!at || !at->shown) return nullptr;
                at->shown->used = frame;
                return at->shown.get();
            }
            if (entry->made) picturesWaiting = true;  // the rest of a long text comes in later draws
        }
        if (at) at->shown = entry;
        return entry.get();
    }

    // An input field's text, whose tags are what the visitor typed, laid out at once with
    // its caret places; wrapped only when the field has several lines.
    const TextEntry& fieldPicture(const std::string& text, int fontSize, bool bold, Color color, HAlign align,
                                  int width, bool wrapped) {
        const TextEntryPtr& entry = textEntry(text, textStyleKey(fontSize, bold, color, align, width, wrapped));
        if (!entry->ready()) {
            place(*entry, fonts.render({{text, color}}, fontSize, bold, align, width, {wrapped, true}));
            entry->bands.put(entry->made->pixels);
            entry->made.reset();
            entry->made.reset();
        }
        entry->used = frame;
        return *entry;
    }

    struct TextStyle {
        int fontSize = 40;
        bool bold = false;
        Color color{0.1f, 0.1f, 0.1f, 1};
        std::string alignment = "left";
    };
    static TextStyle styleOf(const Text* t) {
        return t ? TextStyle{t->fontSize, t->bold, t->color, t->alignment} : TextStyle{};
    }

    // Draws `text` in `box`, placed by the style's alignment or, when that names no vertical
    // place, by `vertical` if given.
    // `site`: the widget it belongs to, whose last picture stands in while a new one is made.
    void drawText(const UiPass& pass, const std::string& text, const TextStyle& style, Color color, const Rect& box,
                  std::optional<VAlign> vertical = std::nullopt, const void* site = nullptr) {
        const auto [h, v] = parseAlignment(style.alignment);
        const bool explicitVertical = style.alignment.find("top") != std::string::npos ||
                                      style.alignment.find("middle") != std::string::npos ||
                                      style.alignment.find("bottom") != std::string::npos;
        const VAlign along = explicitVertical ? v : vertical.value_or(v);
        const float k = pass.textScale;
        const int width = std::max(1, static_cast<int>(std::lround(box.width * k)));
        const TextEntry* picture =
            textPicture(text, static_cast<int>(std::lround(static_cast<float>(style.fontSize) * k)), style.bold, color,
                        h, width, site);
        if (picture == nullptr) return;
        const TextEntry& e = *picture;
        const float height = static_cast<float>(e.height) / k;
        float top = along == VAlign::Top      ? box.y + box.height
                    : along == VAlign::Bottom ? box.y + height
                                              : box.y + box.height / 2 + height / 2;
        float left = box.x - static_cast<float>(e.boxLeft) / k;
        if (pass.screen) {
            top = std::round(top);
            left = std::round(left);
        }
        if (!text.empty()) {
            drawBands(pass.toClip, {left, top - height, static_cast<float>(e.width) / k, height}, e.bands,
                      {1, 1, 1, 1});
        }
    }

    void drawInputField(const UiPass& pass, const SceneObject& o, const InputField& field, const Rect& r,
                        const std::optional<Rect>& clip) {
        const TextStyle style = styleOf(o.get<Text>());
        const float padding = std::min(24.0f, r.width / 10);
        const Rect box{r.x + padding, r.y + padding / 2, std::max(1.0f, r.width - 2 * padding),
                       std::max(1.0f, r.height - padding)};
        const bool focused = state->focused == &field;
        if (field.text.empty() && field.composition.empty()) {
            Color dim = style.color;
            dim.a *= 0.45f;
            drawText(pass, field.placeholder, style, dim, box, field.multiline ? VAlign::Top : VAlign::Middle, &field);
        }
        // The text as shown: an input method's composition stands at the caret.
        const std::size_t caret = std::min(field.caret, field.text.size());
        std::string shown = field.text;
        shown.insert(caret, field.composition);
        const auto h = parseAlignment(style.alignment).first;
        const TextEntry& e = fieldPicture(shown, style.fontSize, style.bold, style.color, h,
                                          std::max(1, static_cast<int>(std::lround(box.width))), field.multiline);
        if (e.stops.empty()) return;
        const auto lineHeight = static_cast<float>(e.lineHeight);
        auto stopOf = [&](std::size_t shownOffset) -> const TextStop& {
            for (const TextStop& t : e.stops) {
                if (t.offset >= shownOffset) return t;
            }
            return e.stops.back();
        };
        const TextStop& caretStop = stopOf(caret + field.composition.size());

        // Scrolled so that the caret stays inside the box while the field has the focus.
        Vec2& scroll = fieldScroll[&field];
        const float textWidth = static_cast<float>(e.width - e.boxLeft);
        const float textHeight = static_cast<float>(e.height);
        if (focused) {
            const auto x = static_cast<float>(caretStop.x - e.boxLeft);
            if (x - scroll.x > box.width - 2) scroll.x = x - box.width + 2;
            if (x < scroll.x) scroll.x = x;
            const float lineTop = static_cast<float>(caretStop.line) * lineHeight;
            if (lineTop + lineHeight - scroll.y > box.height) scroll.y = lineTop + lineHeight - box.height;
            if (lineTop < scroll.y) scroll.y = lineTop;
        }
        scroll.x = field.multiline ? 0 : std::clamp(scroll.x, 0.0f, std::max(0.0f, textWidth - box.width + 2));
        scroll.y = field.multiline ? std::clamp(scroll.y, 0.0f, std::max(0.0f, textHeight - box.height)) : 0;

        const float top =
            std::round(field.multiline ? box.y + box.height + scroll.y : box.y + box.height / 2 + textHeight / 2);
        const float left = std::round(box.x - static_cast<float>(e.boxLeft) - scroll.x);
        auto footOf = [&](const TextStop& t) {
            return Vec2{left + static_cast<float>(t.x), top - static_cast<float>(t.line + 1) * lineHeight};
        };
        // The selection, and the composition's underline, line by line beneath the text.
        auto spans = [&](std::size_t from, std::size_t to, auto&& draw) {
            std::map<int, std::pair<float, float>> perLine;
            for (const TextStop& t : e.stops) {
                if (t.offset < from || t.offset > to) continue;
                const Vec2 at = footOf(t);
                auto [it, added] = perLine.try_emplace(t.line, at.x, at.x);
                it->second.first = std::min(it->second.first, at.x);
                it->second.second = std::max(it->second.second, at.x);
            }
            for (const auto& [line, xs] : perLine) {
                draw(xs.first, xs.second, top - static_cast<float>(line + 1) * lineHeight);
            }
        };
        if (focused && field.hasSelection()) {
            auto shownOffset = [&](std::size_t o) { return o <= caret ? o : o + field.composition.size(); };
            spans(shownOffset(field.selectionStart()), shownOffset(field.selectionEnd()),
                  [&](float x0, float x1, float y) {
                      drawPicture(pass, {x0, y, std::max(x1 - x0, 6.0f), lineHeight}, nullptr,
                                  {0.3f, 0.55f, 0.95f, 0.35f}, r);
                  });
        }
        if (!shown.empty()) {
            // Scrolled text ends at the padding, not at the field's edge.
            const Rect inner = r.intersect({box.x - 2, r.y + 4, box.width + 4, r.height - 8});
            setScissor(clip ? clip->intersect(inner) : inner, pass);
            drawRect(pass.toClip, {left, top - textHeight, static_cast<float>(e.width), textHeight}, e.bands.single(),
                     {1, 1, 1, 1});
            setScissor(clip ? clip->intersect(r) : r, pass);
        }
        if (!field.composition.empty()) {
            spans(caret, caret + field.composition.size(), [&](float x0, float x1, float y) {
                drawPicture(pass, {x0, y + 2, x1 - x0, 3}, nullptr, style.color, r);
            });
        }
        if (focused && state->caretVisible) {
            const Vec2 foot = footOf(caretStop);
            drawRect(pass.toClip, {foot.x, foot.y, std::max(2.0f, lineHeight / 14), lineHeight}, white.id(),
                     style.color);
        }
        if (!pass.screen) return;
        // Where a click or an arrow key finds each place of the field's own text.
        FieldLayout& layout = fields[&field];
        layout.lineHeight = lineHeight;
        for (const TextStop& t : e.stops) {
            const std::size_t comp = field.composition.size();
            const std::size_t offset = t.offset <= caret          ? t.offset
                                       : t.offset >= caret + comp ? t.offset - comp
                                                                  : caret;
            if (!layout.stops.empty() && layout.stops.back().offset == offset) continue;
            layout.stops.push_back({offset, t.line, footOf(t)});
        }
    }

    void addRegion(const UiPass& pass, HitRegion::Kind kind, SceneObject* target, ScrollRect* scroll, const Rect& r,
                   const std::optional<Rect>& clip) {
        HitRegion region;
        region.kind = kind;
        region.target = target;
        region.scroll = scroll;
        region.corners = {project(pass.toClip, r.x, r.y, options.width, options.height),
                          project(pass.toClip, r.x + r.width, r.y, options.width, options.height),
                          project(pass.toClip, r.x + r.width, r.y + r.height, options.width, options.height),
                          project(pass.toClip, r.x, r.y + r.height, options.width, options.height)};
        region.clip = clip.value_or(Rect{0, 0, static_cast<float>(options.width), static_cast<float>(options.height)});
        regions.push_back(region);
    }

    void setScissor(const std::optional<Rect>& clip, const UiPass& pass) {
        if (!pass.screen || !clip) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        const auto x = static_cast<GLint>(std::floor(clip->x));
        const auto y = static_cast<GLint>(std::floor(clip->y));
        glScissor(x, y, std::max(0, static_cast<GLint>(std::ceil(clip->x + clip->width)) - x),
                  std::max(0, static_cast<GLint>(std::ceil(clip->y + clip->height)) - y));
    }

    struct Context {
        SceneObject* target = nullptr;  // the button or field being drawn beneath
        HitRegion::Kind kind = HitRegion::Kind::Blocker;
        ScrollRect* scroll = nullptr;
        std::optional<Rect> clip;
    };

    // The object's own picture, text or field, and where it takes the pointer.
    void drawWidget(const UiPass& pass, const SceneObject& o, const Rect& r, const Context& context) {
        const Button* button = enabledOn<Button>(o);
        const InputField* field = enabledOn<InputField>(o);
        if (const RawImage* image = enabledOn<RawImage>(o)) {
            Color tint = image->color;
            if (button) {
                tint = tint * (!button->canBePressed() ? button->disabledColor
                               : state->pressed == &o  ? button->pressedColor
                                                       : button->normalColor);
            } else if (context.kind == HitRegion::Kind::Button && context.target != nullptr &&
                       state->pressed == context.target) {
                // The pictures of a tile whose button has none of its own show the press too.
                if (const Button* holder = context.target->get<Button>()) tint = tint * holder->pressedColor;
            }
            const RoundedCorners* corners = enabledOn<RoundedCorners>(o);
            const float radius = corners ? corners->radius : 0;
            if (field != nullptr && field->missing) {
                // Outlined: a red edge around the field, following its corners.
                constexpr float edge = 4;
                drawPicture(pass, r, nullptr, {0.86f, 0.2f, 0.18f, 1}, context.clip, radius);
                drawPicture(pass, {r.x + edge, r.y + edge, r.width - 2 * edge, r.height - 2 * edge}, image->texture,
                            tint, context.clip, std::max(0.0f, radius - edge));
            } else {
                drawPicture(pass, r, image->texture, tint, context.clip, radius);
            }
            addRegion(pass, context.kind, context.target, context.scroll, r, context.clip);
        } else if (button || field) {
            addRegion(pass, context.kind, context.target, context.scroll, r, context.clip);
        }
        if (field) {
            // Typed text longer than the field stays inside it.
            setScissor(context.clip ? context.clip->intersect(r) : r, pass);
            drawInputField(pass, o, *field, r, context.clip);
            setScissor(context.clip, pass);
        } else if (const Text* text = enabledOn<Text>(o)) {
            drawText(pass, text->text, styleOf(text), text->color, r, std::nullopt, text);
        }
    }

    void drawUi(const UiPass& pass, SceneObject& o, Context context) {
        if (!o.activeInHierarchy()) return;
        if (const Canvas* canvas = o.get<Canvas>(); canvas != nullptr && !canvas->enabled()) return;
        if (StackLayout* stack = o.get<StackLayout>(); stack != nullptr && stack->enabled()) {
            scene->engine().guard("StackLayout.layout", [&] {
                stack->layout([&](const Text& text, float width) {
                    // A paragraph whose picture is still being made keeps the room of the last.
                    const auto h = parseAlignment(text.alignment).first;
                    const TextEntry* picture = textPicture(text.text, text.fontSize, text.bold, text.color, h,
                                                           std::max(1, static_cast<int>(std::lround(width))), &text);
                    return picture ? static_cast<float>(picture->height) : 0.0f;
                });
            });
        }
        if (const auto* rect = o.get<RectTransform>()) {
            const Rect r = rect->worldRect();
            if (enabledOn<Button>(o)) context = {&o, HitRegion::Kind::Button, context.scroll, context.clip};
            if (enabledOn<InputField>(o)) context = {&o, HitRegion::Kind::InputField, context.scroll, context.clip};
            setScissor(context.clip, pass);
            // What is scrolled out of view or lies off the screen is skipped; its children
            // may still reach into view.
            const Rect screen{0, 0, static_cast<float>(options.width), static_cast<float>(options.height)};
            const Rect shown = (context.clip ? context.clip->intersect(r) : r).intersect(screen);
            if (!pass.screen || (shown.width > 0 && shown.height > 0)) drawWidget(pass, o, r, context);
            if (auto* scroll = o.get<ScrollRect>(); scroll != nullptr && scroll->enabled()) {
                addRegion(pass, context.kind, context.target, scroll, r, context.clip);
                context.scroll = scroll;
                context.clip = context.clip ? context.clip->intersect(r) : r;
            }
            if (context.kind == HitRegion::Kind::InputField && context.target == &o) {
                context.clip = context.clip ? context.clip->intersect(r) : r;
            }
        }
        for (const auto& child : o.children()) {
            if (const Canvas* nested = child->get<Canvas>(); nested != nullptr && nested->worldSpace) continue;
            drawUi(pass, *child, context);
        }
        if (const auto* scroll = o.get<ScrollRect>(); scroll != nullptr && scroll->enabled() && scroll->vertical) {
            drawScrollIndicator(pass, *scroll, context.clip);
        }
    }

    // A thin bar at the right edge of a page taller than its view: how long the view is
    // against the page, and where it stands.
    void drawScrollIndicator(const UiPass& pass, const ScrollRect& scroll, const std::optional<Rect>& clip) {
        if (scroll.content == nullptr) return;
        const auto* own = scroll.object().get<RectTransform>();
        if (own == nullptr) return;
        const Rect view = own->worldRect();
        const Rect page = scroll.content->worldRect();
        if (page.height <= view.height + 1) return;
        const float inset = 10, thickness = 8;
        const float track = view.height - 2 * inset;
        const float length = std::max(60.0f, track * view.height / page.height);
        const float along = std::clamp(scroll.verticalNormalizedPosition(), 0.0f, 1.0f);
        const float top = view.y + view.height - inset - along * (track - length);
        setScissor(clip, pass);
        drawPicture(pass, {view.x + view.width - inset - thickness, top - length, thickness, length}, nullptr,
                    {0.11f, 0.122f, 0.153f, 0.35f}, clip, thickness / 2);
    }

    // ---- the AR view ---------------------------------------------------------------

    struct MeshDraw {
        const MeshRenderer* renderer;
        glm::mat4 model;
        float depth;
    };
    struct WorldCanvas {
        SceneObject* object;
        glm::mat4 model;
    };
    struct ArFrame {
        std::vector<MeshDraw> meshes;
        std::vector<WorldCanvas> canvases;
        std::vector<std::pair<const ImageTarget*, glm::mat4>> prints;  // found targets, without a camera
    };

    void gather(SceneObject& o, const glm::mat4& parent, ArFrame& frame, bool camera, const Rect* stage) {
        if (!o.activeInHierarchy()) return;
        glm::mat4 model = parent * localMatrix(o.transform);
        if (const ImageTarget* target = o.get<ImageTarget>()) {
            if (!target->enabled() || !targetFound(target->status())) return;
            // A pose at the camera itself is no measurement (a status reported by hand).
            const bool measured = !(target->pose().position == Vec3{});
            model = poseMatrix(measured ? target->pose()
                               : stage  ? stagePose(*target, *stage)
                                        : facingPose(target->width, options));
            if (!camera) frame.prints.emplace_back(target, model);
        }
        if (const Canvas* canvas = o.get<Canvas>(); canvas != nullptr && canvas->worldSpace) {
            if (canvas->enabled()) frame.canvases.push_back({&o, model});
            return;
        }
        if (const MeshRenderer* r = enabledOn<MeshRenderer>(o))
            frame.meshes.push_back({r, model, (model * glm::vec4(0, 0, 0, 1)).z});
        for (const auto& child : o.children()) gather(*child, model, frame, camera, stage);
    }

    const TexturePtr& printOf(const std::string& image) {
        auto& picture = prints[image];
        if (!picture) {
            const std::string path = options.dataDir + "/" + image;
            picture = std::make_shared<Texture>(image, [path] { return decodeImageFile(path); });
        }
        return picture;
    }

    const TexturePtr& thumbnailOf(const std::string& image) {
        auto& thumbnail = thumbnails[image];
        if (!thumbnail) {
            const TexturePtr print = printOf(image);
            thumbnail = std::make_shared<Texture>(image, [print] { return shrunk(print->pixels(), 320); });
        }
        return thumbnail;
    }

    // Height over width of a target's printed picture (1 while it cannot be read).
    float printAspect(const std::string& image) {
        try {
            const Pixels& pixels = printOf(image)->pixels();
            if (pixels.width > 0) return static_cast<float>(pixels.height) / static_cast<float>(pixels.width);
        } catch (const std::exception&) {
            // the drawing of the print says why, once
        }
        return 1;
    }

    // Without a camera, a chosen piece lies on the stage as it would under the phone: tipped
    // back, as large as leaves room around it for what rises from it.
    TargetPose stagePose(const ImageTarget& target, const Rect& stage) {
        const float halfHeight = std::tan(static_cast<float>(options.cameraFovY) * 3.14159265f / 360.0f);
        const float aspect = stage.width / stage.height;
        const float printHeight = target.width * printAspect(target.image);
        const float tilt = std::cos(kTableTiltDegrees * 3.14159265f / 180.0f);
        const float distance =
            std::max(target.width / (0.7f * 2 * halfHeight * aspect), printHeight * tilt / (0.58f * 2 * halfHeight));
        TargetPose pose;
        pose.position = {0, 0, -distance};
        pose.rotation = Quat::axisAngle({1, 0, 0}, kTableTiltDegrees);
        return pose;
    }

    // Without a camera a found target's printed picture stands in for what the camera
    // would show under its content.
    void drawPrint(const ImageTarget& target, const glm::mat4& pose, const glm::mat4& projection) {
        const GLuint texture = textureOf(printOf(target.image));
        if (texture == 0) return;
        const float aspect = printAspect(target.image);
        const glm::mat4 model = pose * glm::scale(glm::mat4(1), {target.width, target.width * aspect, 1});
        glDisable(GL_BLEND);
        drawMesh(unlit, quad, projection * model, model, texture, {1, 1, 1, 1});
        glEnable(GL_BLEND);
    }

    void drawRenderer(const MeshDraw& d, const glm::mat4& projection) {
        const GpuMesh* mesh = meshOf(d.renderer->mesh);
        if (mesh == nullptr) return;
        const Material m = d.renderer->drawnMaterial();
        const ShaderKind kind = shaderKindOf(m.shader);
        const ShaderProgram& s = kind == ShaderKind::Chroma ? chroma : kind == ShaderKind::Lit ? lit : unlit;
        if (kind == ShaderKind::Chroma) {
            glUseProgram(s.program.id());
            const Color key = m.color("_MaskCol");
            glUniform4f(s.maskColor, key.r, key.g, key.b, key.a);
            glUniform1f(s.sensitivity, m.floatValue("_Sensitivity"));
            glUniform1f(s.smooth, m.floatValue("_Smooth"));
        }
        if (const GLuint texture = textureOf(m.texture("_MainTex")))
            drawMesh(s, *mesh, projection * d.model, d.model, texture, m.mainColor());
    }

    static bool transparent(const MeshRenderer& r) {
        const Material m = r.drawnMaterial();
        return m.shader.find("Transparent") != std::string::npos || m.mainColor().a < 1;
    }

    // The vertical field of view on screen: the camera's, shrunk by the share of the
    // picture that the cover fit shows.
    [[nodiscard]] float screenFovY(float pictureHeightOnScreen) const {
        const double half = options.cameraFovY * 3.14159265358979323846 / 360.0;
        return static_cast<float>(2 * std::atan(std::tan(half) * options.height / pictureHeightOnScreen));
    }

    // Screen pixels per canvas unit around `at`, rounded up to a power of two so that
    // text pictures stay cached while a target moves a little.
    [[nodiscard]] float textScaleAt(const glm::mat4& toClip, Vec2 at) const {
        const Vec2 o = project(toClip, at.x, at.y, options.width, options.height);
        const Vec2 x = project(toClip, at.x + 1, at.y, options.width, options.height);
        const Vec2 y = project(toClip, at.x, at.y + 1, options.width, options.height);
        const float perUnit = std::max(std::hypot(x.x - o.x, x.y - o.y), std::hypot(y.x - o.x, y.y - o.y));
        float scale = 1;
        while (scale < perUnit && scale < 32) scale *= 2;
        return scale;
    }

    // A perspective drawn into `stage` alone: its own shape, then mapped from the whole
    // screen into the stage after projection, so hit regions stay in screen pixels.
    [[nodiscard]] glm::mat4 stageProjection(const Rect& stage) const {
        const auto w = static_cast<float>(options.width), h = static_cast<float>(options.height);
        const glm::mat4 into = glm::scale(glm::translate(glm::mat4(1), {(stage.x + stage.width / 2) / w * 2 - 1,
                                                                        (stage.y + stage.height / 2) / h * 2 - 1, 0}),
                                          {stage.width / w, stage.height / h, 1});
        return into * glm::perspective(static_cast<float>(options.cameraFovY) * 3.14159265f / 180.0f,
                                       stage.width / stage.height, 0.01f, 100.0f);
    }

    // The AR view: the camera picture and what the found targets show; without a camera,
    // inside `stage` when given.
    void drawArView(const Scene& s, const std::optional<Rect>& stage) {
        const glm::mat4 screen =
            glm::ortho(0.0f, static_cast<float>(options.width), 0.0f, static_cast<float>(options.height), -1.0f, 1.0f);
        float pictureHeight = static_cast<float>(options.height);
        if (cameraImage && cameraImage->width() > 0) {
            const float w = static_cast<float>(cameraImage->width()), h = static_cast<float>(cameraImage->height());
            const float scale = std::max(static_cast<float>(options.width) / w, static_cast<float>(options.height) / h);
            pictureHeight = h * scale;
            drawPicture(UiPass{screen, true},
                        {(static_cast<float>(options.width) - w * scale) / 2,
                         (static_cast<float>(options.height) - h * scale) / 2, w * scale, h * scale},
                        cameraImage, {1, 1, 1, 1}, std::nullopt);
        }
        const glm::mat4 projection =
            stage ? stageProjection(*stage)
                  : glm::perspective(screenFovY(pictureHeight),
                                     static_cast<float>(options.width) / static_cast<float>(options.height), 0.01f,
                                     100.0f);
        ArFrame frame;
        const bool camera = cameraImage && cameraImage->width() > 0;
        for (const auto& root : s.roots()) gather(*root, glm::mat4(1), frame, camera, stage ? &*stage : nullptr);
        if (camera && !anyTargetFound(s)) drawPointHint(UiPass{screen, true});
        // What rises out of a piece stays on the stage, clear of the heading and the drawer.
        if (stage) setScissor(*stage, UiPass{screen, true});
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        for (const auto& [target, pose] : frame.prints) drawPrint(*target, pose, projection);
        const auto& meshes = frame.meshes;
        for (const MeshDraw& d : meshes) {
            if (!transparent(*d.renderer)) drawRenderer(d, projection);
        }
        std::vector<const MeshDraw*> blended;
        for (const MeshDraw& d : meshes) {
            if (transparent(*d.renderer)) blended.push_back(&d);
        }
        std::stable_sort(blended.begin(), blended.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
        glDepthMask(GL_FALSE);
        for (const MeshDraw* d : blended) drawRenderer(*d, projection);
        for (const WorldCanvas& c : frame.canvases) {
            const auto* rect = c.object->get<RectTransform>();
            const Vec2 pivot = rect ? rect->worldPosition() : Vec2{};
            const glm::mat4 toClip = projection * c.model * glm::translate(glm::mat4(1), {-pivot.x, -pivot.y, 0});
            const UiPass pass{toClip, false, textScaleAt(toClip, pivot)};
            drawUi(pass, *c.object, {});
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
    }

    static bool anyTargetFound(const Scene& s) {
        bool found = false;
        s.forEachObject([&](SceneObject& o) {
            const ImageTarget* t = o.get<ImageTarget>();
            found = found || (t != nullptr && t->enabled() && targetFound(t->status()));
        });
        return found;
    }

    // With a camera and nothing tracked: what to do, low on the screen.
    void drawPointHint(const UiPass& pass) {
        const auto w = static_cast<float>(options.width);
        const Rect pill{w / 2 - 380, 150, 760, 96};
        drawPicture(pass, pill, nullptr, {kDeepNavy.r, kDeepNavy.g, kDeepNavy.b, 0.86f}, std::nullopt, 48);
        drawPicture(pass, {pill.x + 40, pill.y + 38, 20, 20}, nullptr, kAmber, std::nullopt, 10);
        drawText(pass, "Point your camera at a Velmora print", TextStyle{32, false, kCream, "left"}, kCream,
                 {pill.x + 84, pill.y, pill.width - 110, pill.height}, VAlign::Middle);
    }

    // ---- the "No camera found" screen ----------------------------------------------

    void drawNoCameraScreen(const Scene& s, const UiPass& pass) {
        const auto& pieces = state->targetList;
        const NoCameraLayout l =
            layoutNoCamera(static_cast<float>(options.width), static_cast<float>(options.height), pieces.size());
        const auto chosen = std::find_if(pieces.begin(), pieces.end(), [](const TargetEntry& e) { return e.found; });

        drawText(pass, "No camera found", TextStyle{60, true, kCream, "center"}, kCream, l.heading, VAlign::Middle);
        drawText(pass, chosen != pieces.end() ? chosen->title : "Choose a printed piece to see it come alive",
                 TextStyle{32, false, kAmber, "center"}, kAmber, l.subline, VAlign::Middle);
        drawPicture(pass, l.stage, nullptr, kNavy, std::nullopt, 36);
        if (chosen == pieces.end()) {
            drawText(pass, "Your preview appears here", TextStyle{30, false, kMuted, "center"}, {0.55f, 0.6f, 0.7f, 1},
                     l.stage, VAlign::Middle);
        }
        drawArView(s, l.stage);
        drawDrawer(pass, l);
    }

    void drawDrawer(const UiPass& pass, const NoCameraLayout& l) {
        const auto& pieces = state->targetList;
        // The bottom corners run off the screen: only the top ones show.
        drawPicture(pass, {l.drawer.x, l.drawer.y - 40, l.drawer.width, l.drawer.height + 40}, nullptr, kCream,
                    std::nullopt, 40);
        addRegion(pass, HitRegion::Kind::Blocker, nullptr, nullptr, l.drawer, std::nullopt);
        const float top = l.drawer.y + l.drawer.height;
        drawPicture(pass, {l.drawer.width / 2 - 44, top - 22, 88, 8}, nullptr, {0.78f, 0.76f, 0.72f, 1}, std::nullopt,
                    4);
        drawText(pass, "Printed pieces", TextStyle{36, true, kInk, "left"}, kInk, l.drawerTitle, VAlign::Middle);
        drawText(pass, options.keys ? "Tap one, or press 1-9" : "Tap one to see it come alive",
                 TextStyle{26, false, kMuted, "right"}, kMuted, l.drawerHint, VAlign::Middle);
        for (std::size_t i = 0; i < pieces.size() && i < l.cells.size(); ++i) {
            const TargetEntry& piece = pieces[i];
            const NoCameraLayout::Cell& c = l.cells[i];
            if (piece.found) drawPicture(pass, grown(c.thumb, 6), nullptr, kAmber, std::nullopt, 22);
            drawPicture(pass, c.thumb, nullptr, {1, 1, 1, 1}, std::nullopt, 16);
            const TexturePtr& thumbnail = thumbnailOf(piece.image);
            drawPicture(pass, contained(grown(c.thumb, -10), printAspect(piece.image)), thumbnail, {1, 1, 1, 1},
                        std::nullopt, 6);
            if (options.keys && i < 9) {
                drawPicture(pass, c.badge, nullptr, piece.found ? kAmber : kNavy, std::nullopt, c.badge.width / 2);
                drawText(pass, std::to_string(i + 1), TextStyle{24, true, kCream, "center"},
                         piece.found ? kInk : kCream, c.badge, VAlign::Middle);
            }
            drawText(pass, piece.title, TextStyle{22, false, kInk, "center top"}, kInk, c.title);
            addRegion(pass, HitRegion::Kind::TargetRow, nullptr, nullptr, c.area, std::nullopt);
            regions.back().row = static_cast<int>(i);
        }
    }

    void draw(const Scene& s, const DrawState& drawState) {
        scene = &s;
        state = &drawState;
        ++frame;
        uploadedThisFrame = 0;
        textBandGone = false;
        picturesWaiting = false;
        waitUntil = options.backgroundWork ? std::chrono::steady_clock::now() +
                                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(options.pictureWaitSeconds))
                                           : std::chrono::steady_clock::time_point::max();
        regions.clear();
        fields.clear();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
        glViewport(0, 0, options.width, options.height);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        bool ar = false;
        s.forEachObject([&](SceneObject& o) { ar = ar || o.get<ImageTarget>() != nullptr; });
        const bool noCamera = ar && !drawState.targetList.empty();
        const Color ground = noCamera ? kDeepNavy : ar ? options.ground : Color{1, 1, 1, 1};
        glClearColor(ground.r, ground.g, ground.b, 1);
        glClearDepthf(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const UiPass screen{
            glm::ortho(0.0f, static_cast<float>(options.width), 0.0f, static_cast<float>(options.height), -1.0f, 1.0f),
            true};
        if (noCamera) {
            drawNoCameraScreen(s, screen);
        } else if (ar) {
            drawArView(s, std::nullopt);
        }

        // Screen canvases: the top-most canvas objects, by sorting order, then tree order.
        std::vector<std::pair<int, SceneObject*>> canvases;
        std::function<void(SceneObject&)> findCanvases = [&](SceneObject& o) {
            if (const Canvas* c = o.get<Canvas>()) {
                if (!c->worldSpace) canvases.emplace_back(c->sortingOrder, &o);
                return;
            }
            for (const auto& child : o.children()) findCanvases(*child);
        };
        for (const auto& root : s.roots()) findCanvases(*root);
        std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [order, object] : canvases) drawUi(screen, *object, {});
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
        forgetStaleTextures();
        state = nullptr;
    }
};

SceneRenderer::SceneRenderer(RendererOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
SceneRenderer::~SceneRenderer() = default;

int SceneRenderer::width() const { return impl_->options.width; }
int SceneRenderer::height() const { return impl_->options.height; }
void SceneRenderer::setCameraImage(TexturePtr image) { impl_->cameraImage = std::move(image); }
void SceneRenderer::draw(const Scene& scene, const DrawState& state) { impl_->draw(scene, state); }
bool SceneRenderer::picturesWaiting() const { return impl_->picturesWaiting; }
const std::vector<HitRegion>& SceneRenderer::hitRegions() const { return impl_->regions; }
const FieldLayouts& SceneRenderer::fieldLayouts() const { return impl_->fields; }

Pixels SceneRenderer::readPixels() const {
    Pixels out;
    out.width = width();
    out.height = height();
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // Without a finish, Mesa's software GL under load sometimes handed back the frame before
    // the last one once that had been scaled into the window and swapped.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->framebuffer.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL rows run bottom first; pictures run top first.
    const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
    std::vector<std::uint8_t> row(stride);
    for (int y = 0; y < out.height / 2; ++y) {
        std::uint8_t* a = &out.rgba[static_cast<std::size_t>(y) * stride];
        std::uint8_t* b = &out.rgba[static_cast<std::size_t>(out.height - 1 - y) * stride];
        std::copy(a, a + stride, row.data());
        std::copy(b, b + stride, a);
        std::copy(row.data(), row.data() + stride, b);
    }
    return out;
}

namespace {
struct Letterbox {
    float scale, left, top;
};
Letterbox letterbox(int designW, int designH, int width, int height) {
    const float scale = std::min(static_cast<float>(width) / static_cast<float>(designW),
                                 static_cast<float>(height) / static_cast<float>(designH));
    return {scale, (static_cast<float>(width) - static_cast<float>(designW) * scale) / 2,
            (static_cast<float>(height) - static_cast<float>(designH) * scale) / 2};
}
}  // namespace

void SceneRenderer::present(int w, int h) const {
    const Letterbox box = letterbox(width(), height(), w, h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->framebuffer.id());
    const auto x0 = static_cast<GLint>(std::lround(box.left));
    const auto y0 = static_cast<GLint>(std::lround(box.top));
    const auto x1 = static_cast<GLint>(std::lround(box.left + static_cast<float>(width()) * box.scale));
    const auto y1 = static_cast<GLint>(std::lround(box.top + static_cast<float>(height()) * box.scale));
    glBlitFramebuffer(0, 0, width(), height(), x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Vec2 SceneRenderer::toWindow(Vec2 p, int w, int h) const {
    const Letterbox box = letterbox(width(), height(), w, h);
    return {box.left + p.x * box.scale, box.top + (static_cast<float>(height()) - p.y) * box.scale};
}

Vec2 SceneRenderer::fromWindow(Vec2 p, int w, int h) const {
    const Letterbox box = letterbox(width(), height(), w, h);
    return {(p.x - box.left) / box.scale, static_cast<float>(height()) - (p.y - box.top) / box.scale};
}

}  // namespace velmora
