#include "platform/image/ImageCodec.h"

#include <png.h>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// Larger pictures than this are refused rather than allocated.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

bool isPng(std::span<const std::uint8_t> b) {
    return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0;
}
bool isJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

struct TjHandle {
    tjhandle handle;
    explicit TjHandle(tjhandle h) : handle(h) {}
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

Pixels decodeJpeg(std::span<const std::uint8_t> bytes) {
    TjHandle tj(tjInitDecompress());
    if (!tj.handle) throw Error("JPEG decoder could not start");
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colourspace) != 0) {
        throw Error(std::string("not a readable JPEG: ") + tjGetErrorStr2(tj.handle));
    }
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) {
        throw Error("JPEG size " + std::to_string(width) + "x" + std::to_string(height) + " is not acceptable");
    }
    Pixels out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    if (tjDecompress2(tj.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), out.rgba.data(), width, 0,
                      height, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(tj.handle) == TJERR_FATAL) {
        throw Error(std::string("broken JPEG: ") + tjGetErrorStr2(tj.handle));
    }
    return out;
}

Pixels decodePng(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        throw Error(std::string("not a readable PNG: ") + image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    const long long count = static_cast<long long>(image.width) * image.height;
    if (count <= 0 || count > kMaxPixels) {
        png_image_free(&image);
        throw Error("PNG size is not acceptable");
    }
    Pixels out{static_cast<int>(image.width), static_cast<int>(image.height),
               std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw Error("broken PNG: " + message);
    }
    return out;
}

}  // namespace

Pixels decodeImage(std::span<const std::uint8_t> bytes) {
    if (isPng(bytes)) return decodePng(bytes);
    if (isJpeg(bytes)) return decodeJpeg(bytes);
    throw Error("not a JPEG or PNG picture (" + std::to_string(bytes.size()) + " bytes)");
}

Pixels decodeImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read " + path);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return decodeImage(bytes);
    } catch (const Error& e) {
        throw Error(path + ": " + e.what());
    }
}

void writePng(const std::string& path, const Pixels& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.width);
    image.height = static_cast<png_uint_32>(pixels.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.rgba.data(), 0, nullptr)) {
        throw Error("cannot write " + path + ": " + image.message);
    }
}

std::vector<std::uint8_t> encodeJpeg(const Pixels& pixels, int quality) {
    TjHandle tj(tjInitCompress());
    if (!tj.handle) throw Error("JPEG encoder could not start");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.handle, pixels.rgba.data(), pixels.width, 0, pixels.height, TJPF_RGBA, &buffer, &size,
                    TJSAMP_420, quality, TJFLAG_ACCURATEDCT) != 0) {
        throw Error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.handle));
    }
    std::vector<std::uint8_t> out(buffer, buffer + size);
    tjFree(buffer);
    return out;
}

}  // namespace velmora
