/*
 * Turns JPEG and PNG bytes into tightly packed 8-bit RGBA pixels and writes such pixels back out.
 * The first bytes pick the decoder, whose header step refuses an unacceptable size before any
 * pixel memory is taken. A JPEG is scaled by the codec while it is decoded, a PNG is decoded
 * whole, and both then pass through shrinkToFit for the side limit. The size queries make the same
 * choices from the header alone, so they must change together with the decoders.
 */
#include "platform/image/ImageCodec.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// Larger pictures than this are refused rather than allocated.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// The length test comes first because png_sig_cmp reads eight bytes whatever the span holds.
bool isPng(std::span<const std::uint8_t> b) { return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0; }
bool isJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Destroys the codec handle on every way out, including the many throws. It cannot be copied,
// since two owners would destroy one handle twice.
struct TjHandle {
    tjhandle handle;
    explicit TjHandle(tjhandle h) : handle(h) {}
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

// Photoshop, which makes most CMYK JPEGs, stores the inks inverted and says so with an
// Adobe APP14 segment; without one the values are taken as plain inks.
bool hasAdobeSegment(std::span<const std::uint8_t> b) {
    // Segments begin after the two-byte start marker. The loop needs four bytes at `at`: 0xFF, the
    // marker and a two-byte length.
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xDA) break;  // the scan starts: no more segments
        // Big-endian, and it counts its own two bytes but not the marker. Bytes 00 0E give 14, so
        // the next segment is 16 bytes on. An Adobe segment needs at least 7: the length field and
        // the five letters.
        const std::size_t length = (static_cast<std::size_t>(b[at + 2]) << 8) | b[at + 3];
        if (marker == 0xEE && length >= 7 && at + 9 <= b.size() &&
            std::equal(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 9, "Adobe")) {
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// Works in place, four bytes a pixel. Plain inks C=55, K=127 are first inverted to 200 and 128;
// then (200 * 128 + 127) / 255 gives red 100, rounded to nearest.
void cmykToRgba(std::vector<std::uint8_t>& pixels, bool inverted) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        int c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        // With inverted inks each channel is what is left of the light: (1 - C)(1 - K).
        pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
        pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        // K's byte becomes the alpha, so it may only be overwritten once all three colours are
        // computed.
        pixels[i + 3] = 255;
    }
}

// The smallest libjpeg-turbo scale whose picture still covers `drawn` and fits the largest
// side; without a drawn size, the largest scale that fits.
tjscalingfactor jpegScale(int width, int height, PictureSize drawn) {
    // For 6000x4000 the largest fitting scale is 5/8 (3750x2500), as 3/4 would be 4500 wide. Drawn
    // at 1000x600, 1/8 gives only 750x500, so 1/4 (1500x1000) is returned.
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    std::vector<tjscalingfactor> down;
    for (int i = 0; i < count; ++i) {
        if (factors[i].num <= factors[i].denom) down.push_back(factors[i]);
    }
    // Ascending order, which both loops below rely on. Cross-multiplying compares the fractions
    // exactly: 3/8 comes before 1/2 because 3 * 2 < 1 * 8.
    std::sort(down.begin(), down.end(), [](tjscalingfactor a, tjscalingfactor b) {
        return static_cast<long long>(a.num) * b.denom < static_cast<long long>(b.num) * a.denom;
    });
    tjscalingfactor chosen = down.front();  // the smallest; a wider picture is averaged down after
    for (const tjscalingfactor f : down) {
        if (TJSCALED(width, f) <= kLargestPictureSide && TJSCALED(height, f) <= kLargestPictureSide) chosen = f;
    }
    if (!drawn.known()) return chosen;
    for (const tjscalingfactor f : down) {
        // Never goes past the largest fitting scale; when nothing up to it covers the drawn size,
        // that scale is the answer.
        if (static_cast<long long>(f.num) * chosen.denom > static_cast<long long>(chosen.num) * f.denom) break;
        if (TJSCALED(width, f) >= drawn.width && TJSCALED(height, f) >= drawn.height) return f;
    }
    return chosen;
}

struct JpegHeader {
    int width = 0, height = 0, colourspace = 0;
};

JpegHeader readJpegHeader(tjhandle tj, std::span<const std::uint8_t> bytes) {
    JpegHeader h;
    int subsampling = 0;
    if (tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &h.width, &h.height,
                            &subsampling, &h.colourspace) != 0) {
        throw Error(std::string("not a readable JPEG: ") + tjGetErrorStr2(tj));
    }
    // The product is taken in 64 bits, as two JPEG sides can overflow an int. The limit is
    // inclusive: 8192x8192 passes.
    if (h.width <= 0 || h.height <= 0 || static_cast<long long>(h.width) * h.height > kMaxPixels) {
        throw Error("JPEG size " + std::to_string(h.width) + "x" + std::to_string(h.height) + " is not acceptable");
    }
    return h;
}

// One factor for both sides keeps the proportions: 8192x4096 becomes 4096x2048. The clamp keeps a
// thin picture from vanishing: 60000x1 would get height 0 and gets 1.
PictureSize fittedSize(int width, int height, int maxSide) {
    if (width <= maxSide && height <= maxSide) return {width, height};
    const double scale = static_cast<double>(maxSide) / std::max(width, height);
    return {std::clamp(static_cast<int>(width * scale), 1, maxSide),
            std::clamp(static_cast<int>(height * scale), 1, maxSide)};
}

// Must mirror decodeJpeg: the same scale, then the same fittedSize that shrinkToFit uses, or the
// promised size differs from the decoded one.
PictureSize jpegDecodedSize(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    TjHandle tj(tjInitDecompress());
    if (!tj.handle) throw Error("JPEG decoder could not start");
    const JpegHeader header = readJpegHeader(tj.handle, bytes);
    const tjscalingfactor scale = jpegScale(header.width, header.height, drawn);
    return fittedSize(TJSCALED(header.width, scale), TJSCALED(header.height, scale), kLargestPictureSide);
}

Pixels decodeJpeg(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    TjHandle tj(tjInitDecompress());
    if (!tj.handle) throw Error("JPEG decoder could not start");
    const JpegHeader header = readJpegHeader(tj.handle, bytes);
    const tjscalingfactor scale = jpegScale(header.width, header.height, drawn);
    const int w = TJSCALED(header.width, scale), h = TJSCALED(header.height, scale);
    const bool cmyk = header.colourspace == TJCS_CMYK || header.colourspace == TJCS_YCCK;
    Pixels out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    // A nonzero result may be only a warning, such as data that ends early; the pixels decoded so
    // far are then kept. CMYK is requested as it is, because the codec does not convert it to RGB;
    // it also takes four bytes a pixel, so the same buffer serves.
    if (tjDecompress2(tj.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), out.rgba.data(), w, 0, h,
                      cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(tj.handle) == TJERR_FATAL) {
        throw Error(std::string("broken JPEG: ") + tjGetErrorStr2(tj.handle));
    }
    if (cmyk) cmykToRgba(out.rgba, hasAdobeSegment(bytes));
    return shrinkToFit(std::move(out), kLargestPictureSide);
}

// Reads the header; the caller frees the image.
void beginPng(png_image& image, std::span<const std::uint8_t> bytes) {
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        throw Error(std::string("not a readable PNG: ") + image.message);
    }
    // Set after the header is read, which fills in the file's own format. libpng then converts
    // grey, palette and 16-bit pictures to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    const long long count = static_cast<long long>(image.width) * image.height;
    if (count <= 0 || count > kMaxPixels) {
        // The caller frees only after a normal return, so a refusal has to free here.
        png_image_free(&image);
        throw Error("PNG size is not acceptable");
    }
}

PictureSize pngDecodedSize(std::span<const std::uint8_t> bytes) {
    png_image image{};
    beginPng(image, bytes);
    const PictureSize size{static_cast<int>(image.width), static_cast<int>(image.height)};
    png_image_free(&image);
    return fittedSize(size.width, size.height, kLargestPictureSide);
}

Pixels decodePng(std::span<const std::uint8_t> bytes) {
    png_image image{};
    beginPng(image, bytes);
    Pixels out{static_cast<int>(image.width), static_cast<int>(image.height),
               std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    // The zero stride means rows without padding, the layout shrinkToFit indexes by.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw Error("broken PNG: " + message);
    }
    return shrinkToFit(std::move(out), kLargestPictureSide);
}

// Empty input ends here too, since both signature tests need a minimum length. The noreturn lets
// the callers end without a return value.
[[noreturn]] void refuseUnknown(std::span<const std::uint8_t> bytes) {
    throw Error("not a JPEG or PNG picture (" + std::to_string(bytes.size()) + " bytes)");
}

}  // namespace

Pixels decodeImage(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    if (isPng(bytes)) return decodePng(bytes);
    if (isJpeg(bytes)) return decodeJpeg(bytes, drawn);
    refuseUnknown(bytes);
}

PictureSize decodedImageSize(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    if (isPng(bytes)) return pngDecodedSize(bytes);
    if (isJpeg(bytes)) return jpegDecodedSize(bytes, drawn);
    refuseUnknown(bytes);
}

Pixels decodeImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read " + path);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        // No drawn size is passed, so a JPEG comes out at the largest scale that fits.
        return decodeImage(bytes);
    } catch (const Error& e) {
        // Rethrown so that the message names the file.
        throw Error(path + ": " + e.what());
    }
}

Pixels shrinkToFit(Pixels pixels, int maxSide) {
    if (pixels.width <= maxSide && pixels.height <= maxSide) return pixels;
    const auto [w, h] = fittedSize(pixels.width, pixels.height, maxSide);
    Pixels out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    // Each output pixel is the mean of the source block it covers.
    for (int y = 0; y < h; ++y) {
        // Integer block edges leave no gap or overlap: 10 rows into 4 have edges 0, 2, 5, 7, 10.
        // The max keeps a block at least one row high, so the division below never meets zero.
        const int y0 = static_cast<int>(static_cast<long long>(y) * pixels.height / h);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * pixels.height / h));
        for (int x = 0; x < w; ++x) {
            const int x0 = static_cast<int>(static_cast<long long>(x) * pixels.width / w);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * pixels.width / w));
            std::uint64_t sum[4] = {};
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p = &pixels.rgba[(static_cast<std::size_t>(sy) * pixels.width + x0) * 4];
                for (int sx = x0; sx < x1; ++sx, p += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3.
            for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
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
    // Starting from null makes tjCompress2 allocate the buffer, which therefore goes back through
    // tjFree once copied.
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
