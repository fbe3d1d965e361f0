/*
 * Turns JPEG and PNG bytes into 8-bit RGBA pixels, and writes pixels back out as PNG files or JPEG
 * bytes. The leading bytes pick the decoder, and both decoders first settle a target size from the
 * header, the drawn size and the largest side. JPEG gets near that size with the library's own
 * scaling and box-averages what is still too large; PNG is averaged row by row while it is read.
 * The size-only path uses the same size functions as the decoding path, so the two must change
 * together or their answers will differ. Failures leave as Error, including those that libpng
 * reports by a jump.
 */
#include "platform/image/ImageCodec.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// Larger pictures than this are refused rather than allocated.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;
// A progressive JPEG may repeat its scans thousands of times, each a pass over the whole
// picture: past 500 scans it is refused.
constexpr int kScanLimit = TJFLAG_LIMITSCANS;

// The length is tested first because png_sig_cmp reads eight bytes whatever the span holds.
bool isPng(std::span<const std::uint8_t> b) { return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0; }
// The third 0xFF begins the marker that follows the two-byte start of image.
bool isJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Owns a TurboJPEG handle so that each throw after its creation still destroys it. Copying is
// deleted because two owners would destroy the same handle twice. The handle may be null; the
// functions that create one test it before use.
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
    // Skips the two-byte start-of-image marker; from here `at` stands on the 0xFF of a segment.
    std::size_t at = 2;
    // The four bytes needed are the marker pair and the big-endian length. A file that ends early,
    // or a byte that is not 0xFF where a marker should be, ends the walk with the answer false.
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xDA) break;  // the scan starts: no more segments
        const std::size_t length = (static_cast<std::size_t>(b[at + 2]) << 8) | b[at + 3];
        // The length counts its own two bytes, so 7 is the least that can hold them and the five
        // letters of "Adobe", which start four bytes after the marker's 0xFF.
        if (marker == 0xEE && length >= 7 && at + 9 <= b.size() &&
            std::equal(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 9, "Adobe")) {
            return true;
        }
        // The length leaves out the two marker bytes, hence the extra 2: a segment of length 14
        // takes up 16 bytes.
        at += 2 + length;
    }
    return false;
}

// Converts in place, which works because CMYK and RGBA both take four bytes a pixel; all four inks
// are read before the first is overwritten. Plain inks are flipped first so that one formula
// serves both kinds.
void cmykToRgba(std::vector<std::uint8_t>& pixels, bool inverted) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        int c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        // With inverted inks each channel is what is left of the light: (1 - C)(1 - K).
        pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
        // Adding 127 rounds to the nearest value: with m = 128 and k = 255 the result is 32767 /
        // 255 = 128, and k = 0 gives 0, black whatever the other inks are.
        pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        pixels[i + 3] = 255;
    }
}

// The smallest libjpeg-turbo scale whose picture still covers `drawn` and fits the largest
// side; without a drawn size, the largest scale that fits.
tjscalingfactor jpegScale(int width, int height, PictureSize drawn) {
    // The library owns the factor table, so the usable entries are copied before sorting. Factors
    // above 1 are dropped: a picture is never enlarged here.
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    std::vector<tjscalingfactor> down;
    for (int i = 0; i < count; ++i) {
        if (factors[i].num <= factors[i].denom) down.push_back(factors[i]);
    }
    // Sorted from smallest to largest by cross-multiplying, which compares fractions exactly. Both
    // loops below depend on this order: the first keeps the last factor that fits, the second
    // returns the first that covers.
    std::sort(down.begin(), down.end(), [](tjscalingfactor a, tjscalingfactor b) {
        return static_cast<long long>(a.num) * b.denom < static_cast<long long>(b.num) * a.denom;
    });
    tjscalingfactor chosen = down.front();  // the smallest; a wider picture is averaged down after
    for (const tjscalingfactor f : down) {
        if (TJSCALED(width, f) <= kLargestPictureSide && TJSCALED(height, f) <= kLargestPictureSide) chosen = f;
    }
    if (!drawn.known()) return chosen;
    // For a 4000x3000 picture drawn at 900x600, 1/8 gives 500x375, which is too small, and 1/4
    // gives 1000x750, which covers it and is returned if the side limit allows that scale.
    for (const tjscalingfactor f : down) {
        // Factors past `chosen` would break the side limit, so a drawn size that needs one gets
        // `chosen` instead.
        if (static_cast<long long>(f.num) * chosen.denom > static_cast<long long>(chosen.num) * f.denom) break;
        if (TJSCALED(width, f) >= drawn.width && TJSCALED(height, f) >= drawn.height) return f;
    }
    return chosen;
}

struct JpegHeader {
    int width = 0, height = 0, colourspace = 0;
};

// Reads only the header and refuses a bad size before any pixel memory is taken. The limit applies
// to the size in the file, not the scaled one, and the product is formed in 64 bits so that it
// cannot overflow. 8192x8192 is exactly the limit and still passes.
JpegHeader readJpegHeader(tjhandle tj, std::span<const std::uint8_t> bytes) {
    JpegHeader h;
    int subsampling = 0;
    if (tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &h.width, &h.height,
                            &subsampling, &h.colourspace) != 0) {
        throw Error(std::string("not a readable JPEG: ") + tjGetErrorStr2(tj));
    }
    if (h.width <= 0 || h.height <= 0 || static_cast<long long>(h.width) * h.height > kMaxPixels) {
        throw Error("JPEG size " + std::to_string(h.width) + "x" + std::to_string(h.height) + " is not acceptable");
    }
    return h;
}

// Scales both sides by the same factor so that the longer one meets maxSide. Fractions are cut
// off, so 4000x10 with a limit of 1000 becomes 1000x2; the clamp keeps a very thin picture at
// least one pixel thick, as 5000x1 becomes 1000x1 rather than 1000x0.
PictureSize fittedSize(int width, int height, int maxSide) {
    if (width <= maxSide && height <= maxSide) return {width, height};
    const double scale = static_cast<double>(maxSide) / std::max(width, height);
    return {std::clamp(static_cast<int>(width * scale), 1, maxSide),
            std::clamp(static_cast<int>(height * scale), 1, maxSide)};
}

// Repeats the size steps of decodeJpeg without decoding: the same header check, the same scale,
// then the fittedSize that shrinkToFit uses.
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
    // YCCK is CMYK in another encoding; the library can unpack both to CMYK but not to RGBA, so
    // cmykToRgba finishes the work.
    const bool cmyk = header.colourspace == TJCS_CMYK || header.colourspace == TJCS_YCCK;
    Pixels out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    // The call also returns non-zero for mere warnings, such as data that ends early. Only a fatal
    // error is refused; otherwise the part that was decoded is kept.
    if (tjDecompress2(tj.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), out.rgba.data(), w, 0, h,
                      cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_ACCURATEDCT | kScanLimit) != 0 &&
        tjGetErrorCode(tj.handle) == TJERR_FATAL) {
        throw Error(std::string("broken JPEG: ") + tjGetErrorStr2(tj.handle));
    }
    if (cmyk) cmykToRgba(out.rgba, hasAdobeSegment(bytes));
    // Changes the picture only when even the smallest JPEG scale was over the side limit;
    // otherwise it passes straight through.
    return shrinkToFit(std::move(out), kLargestPictureSide);
}

// The size a PNG is reduced to: the smallest that still covers `drawn` (the whole picture
// without one), within the largest side. A block is never wider or taller than the largest
// side, so that its 32-bit channel sums cannot overflow.
PictureSize pngReducedSize(int width, int height, PictureSize drawn) {
    PictureSize size{width, height};
    // A reduction needs the drawn size to be smaller in both directions; if either side is as
    // large as the source, covering it takes the full picture.
    if (drawn.known() && drawn.width < width && drawn.height < height) {
        const auto ceilDiv = [](long long a, long long b) { return static_cast<int>((a + b - 1) / b); };
        // Tries the drawn width first and falls back to the drawn height if that leaves the
        // picture too low. 4000x3000 drawn at 1000x500 gives 1000x750; drawn at 400x600 the height
        // would be 300, so it becomes 800x600. Rounding up keeps the result from falling a pixel
        // short.
        const int heightAtDrawnWidth = ceilDiv(static_cast<long long>(height) * drawn.width, width);
        size = heightAtDrawnWidth >= drawn.height
                   ? PictureSize{drawn.width, heightAtDrawnWidth}
                   : PictureSize{ceilDiv(static_cast<long long>(width) * drawn.height, height), drawn.height};
    }
    size = fittedSize(size.width, size.height, kLargestPictureSide);
    // These quotients round up as well: a source one pixel wider than the limit needs two output
    // columns, since one column would have to average more than the limit allows.
    return {std::max(size.width, (width + kLargestPictureSide - 1) / kLargestPictureSide),
            std::max(size.height, (height + kLargestPictureSide - 1) / kLargestPictureSide)};
}

// Box-averages pixels into a smaller picture as they arrive, in rows or in interlace passes,
// so that the full-size picture never exists: each output pixel is the mean of the source
// block it covers, as shrinkToFit makes it.
class BoxReducer {
public:
    // `reduced` must not exceed `source` in either direction, or some blocks would be empty and
    // flush would divide by zero; pngReducedSize gives sizes that meet this. `wholePicture` keeps
    // sums for every output row, which interlaced input needs because later passes return to
    // earlier rows.
    BoxReducer(PictureSize source, PictureSize reduced, bool wholePicture)
        : reduced_(reduced),
          column_(blockIndex(source.width, reduced.width)),
          row_(blockIndex(source.height, reduced.height)),
          blockWidth_(blockLengths(column_, reduced.width)),
          blockHeight_(blockLengths(row_, reduced.height)),
          sums_(static_cast<std::size_t>(reduced.width) * (wholePicture ? reduced.height : 1) * 4),
          wholePicture_(wholePicture),
          out_{reduced.width, reduced.height,
               std::vector<std::uint8_t>(static_cast<std::size_t>(reduced.width) * reduced.height * 4)} {}

    // Adds `count` RGBA pixels of source row `y`, the first at column `x0`, the next each
    // `xStep` further. Rows of a picture taken whole must come top to bottom.
    void add(const std::uint8_t* rgba, int count, int y, int x0, int xStep) {
        const int outY = row_[static_cast<std::size_t>(y)];
        // With a single row of sums, the first source row of a new block means the previous block
        // is complete, so it is written out and its sums cleared for reuse. This is why the rows
        // must arrive in order.
        if (!wholePicture_ && outY != pendingRow_) {
            flush(pendingRow_, 0);
            pendingRow_ = outY;
        }
        std::uint32_t* sums = &sums_[static_cast<std::size_t>(wholePicture_ ? outY : 0) * reduced_.width * 4];
        for (int i = 0, x = x0; i < count; ++i, x += xStep, rgba += 4) {
            std::uint32_t* sum = sums + static_cast<std::size_t>(column_[static_cast<std::size_t>(x)]) * 4;
            for (int c = 0; c < 4; ++c) sum[c] += rgba[c];
        }
    }

    // Writes what is still held in the sums: every row in whole-picture mode, otherwise the last
    // one, which no later row has pushed out. It moves the result away, so it can be called only
    // once.
    Pixels finish() {
        if (wholePicture_) {
            for (int y = 0; y < reduced_.height; ++y) flush(y, y);
        } else {
            flush(pendingRow_, 0);
        }
        return std::move(out_);
    }

private:
    // For each source index, the output index whose block holds it.
    static std::vector<int> blockIndex(int source, int reduced) {
        // Integer division spreads the remainder over the blocks without gaps or overlaps: 5
        // source columns into 2 give the indices 0, 0, 1, 1, 1. shrinkToFit sets its block edges
        // by the same formula.
        std::vector<int> index(static_cast<std::size_t>(source));
        for (int out = 0; out < reduced; ++out) {
            const auto from = static_cast<long long>(out) * source / reduced;
            const auto to = static_cast<long long>(out + 1) * source / reduced;
            for (auto i = from; i < to; ++i) index[static_cast<std::size_t>(i)] = out;
        }
        return index;
    }
    // Counts the source indices in each block, 2 and 3 for the example above; flush multiplies a
    // width by a height to get the number of pixels averaged.
    static std::vector<std::uint32_t> blockLengths(const std::vector<int>& index, int reduced) {
        std::vector<std::uint32_t> lengths(static_cast<std::size_t>(reduced));
        for (const int out : index) ++lengths[static_cast<std::size_t>(out)];
        return lengths;
    }

    // Divides the sums by the block's pixel count, rounding to nearest (a sum of 7 over 2 pixels
    // gives 4), and zeroes them for the next block. `sumsRow` differs from `outY` when only one
    // row of sums is kept. A negative `outY` means no row has been started.
    void flush(int outY, int sumsRow) {
        if (outY < 0) return;
        std::uint32_t* sums = &sums_[static_cast<std::size_t>(sumsRow) * reduced_.width * 4];
        std::uint8_t* out = &out_.rgba[static_cast<std::size_t>(outY) * reduced_.width * 4];
        for (int x = 0; x < reduced_.width; ++x) {
            const std::uint64_t n =
                std::uint64_t{blockWidth_[static_cast<std::size_t>(x)]} * blockHeight_[static_cast<std::size_t>(outY)];
            for (int c = 0; c < 4; ++c, ++sums, ++out) {
                *out = static_cast<std::uint8_t>((*sums + n / 2) / n);
                *sums = 0;
            }
        }
    }

    // The order of these members matters: they are initialised as declared, and the block lengths
    // are counted from column_ and row_.
    PictureSize reduced_;
    std::vector<int> column_, row_;
    std::vector<std::uint32_t> blockWidth_, blockHeight_;
    std::vector<std::uint32_t> sums_;  // per output pixel and channel: one row, or all rows when interlaced
    bool wholePicture_;
    int pendingRow_ = -1;
    Pixels out_;
};

// libpng's reader with the transforms to 8-bit RGBA; libpng reports errors by longjmp, so
// only the functions marked below call into it, and they hold nothing that needs a destructor.
class PngReader {
public:
    explicit PngReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        // libpng keeps `this` for its callbacks, so the reader must stay at one address; the
        // deleted copying of Handles also keeps the reader from being copied or moved.
        h_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (h_.png) h_.info = png_create_info_struct(h_.png);
        if (!h_.png || !h_.info) throw Error("PNG decoder could not start");
        if (!readHeader()) throw Error("not a readable PNG: " + std::string(message_));
        const long long count = static_cast<long long>(width()) * height();
        if (count <= 0 || count > kMaxPixels) throw Error("PNG size is not acceptable");
    }

    [[nodiscard]] int width() const { return static_cast<int>(png_get_image_width(h_.png, h_.info)); }
    [[nodiscard]] int height() const { return static_cast<int>(png_get_image_height(h_.png, h_.info)); }

    // The buffers belong to this function and not to readImage, which libpng may leave by a jump.
    // An error therefore comes back as false, and the throw then frees them in the normal way.
    // readReduced is built alike.
    Pixels readWhole() {
        Pixels out{width(), height(), std::vector<std::uint8_t>(static_cast<std::size_t>(width()) * height() * 4)};
        std::vector<png_bytep> rows(static_cast<std::size_t>(height()));
        for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = &out.rgba[y * static_cast<std::size_t>(width()) * 4];
        if (!readImage(rows.data())) throw Error("broken PNG: " + std::string(message_));
        return out;
    }

    Pixels readReduced(PictureSize reduced) {
        const bool interlaced = png_get_interlace_type(h_.png, h_.info) != PNG_INTERLACE_NONE;
        BoxReducer reducer({width(), height()}, reduced, interlaced);
        // One full-width source row is the only buffer of source pixels; the reducer takes each
        // row before the next overwrites it.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width()) * 4);
        if (!readRows(reducer, row.data(), interlaced)) throw Error("broken PNG: " + std::string(message_));
        return reducer.finish();
    }

private:
    [[noreturn]] static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
        // The text is copied before the jump because libpng may have built it in a local buffer
        // that the jump discards. libpng requires that this handler never returns.
        std::snprintf(self->message_, sizeof self->message_, "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}  // a broken ancillary chunk is no reason to refuse
    static void onRead(png_structp png, png_bytep data, png_size_t length) {
        auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
        // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + length could.
        // png_error does not return, so the copy runs only when enough bytes remain.
        if (length > self->bytes_.size() - self->at_) png_error(png, "the file ends early");
        std::memcpy(data, self->bytes_.data() + self->at_, length);
        self->at_ += length;
    }

    // Calls into libpng:
    bool readHeader() {
        // Each function that calls into libpng sets its own jump point, because jumping to one set
        // in a function that has already returned is undefined.
        if (setjmp(png_jmpbuf(h_.png))) return false;
        png_set_read_fn(h_.png, this, onRead);
        png_read_info(h_.png, h_.info);
        // The transforms must be set after the header is read and before png_read_update_info,
        // which fixes the row layout. Together they make each row four bytes a pixel, the size the
        // buffers are made for.
        png_set_expand(h_.png);  // palettes, small greys and transparency keys
        png_set_scale_16(h_.png);
        png_set_gray_to_rgb(h_.png);
        // The filler of 255 goes only to pictures that have no alpha channel, so transparency
        // expanded above is kept.
        png_set_add_alpha(h_.png, 0xFF, PNG_FILLER_AFTER);
        return true;
    }
    bool readImage(png_bytepp rows) {
        if (setjmp(png_jmpbuf(h_.png))) return false;
        // Makes png_read_image combine the interlace passes into full rows. readRows leaves this
        // out on purpose, so that it gets each pass's pixels packed together and can place them
        // itself.
        png_set_interlace_handling(h_.png);
        png_read_update_info(h_.png, h_.info);
        png_read_image(h_.png, rows);
        return true;
    }
    // An interlaced picture comes as seven passes, each a sparse grid over the whole picture.
    bool readRows(BoxReducer& reducer, png_bytep row, bool interlaced) {
        if (setjmp(png_jmpbuf(h_.png))) return false;
        png_read_update_info(h_.png, h_.info);
        const int w = width(), h = height();
        for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
            // In the first pass of a picture 20 wide, each row holds 3 pixels, for columns 0, 8
            // and 16: a start of 0 and a step of 8. Over the seven passes each source pixel
            // arrives exactly once, so the reducer's block counts hold.
            const int columns = interlaced ? static_cast<int>(PNG_PASS_COLS(w, pass)) : w;
            const int rows = interlaced ? static_cast<int>(PNG_PASS_ROWS(h, pass)) : h;
            if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
            const int y0 = interlaced ? PNG_PASS_START_ROW(pass) : 0,
                      yStep = interlaced ? 1 << PNG_PASS_ROW_SHIFT(pass) : 1;
            const int x0 = interlaced ? PNG_PASS_START_COL(pass) : 0,
                      xStep = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
            for (int i = 0; i < rows; ++i) {
                png_read_row(h_.png, row, nullptr);
                reducer.add(row, columns, y0 + i * yStep, x0, xStep);
            }
        }
        return true;
    }

    struct Handles {
        png_structp png = nullptr;
        png_infop info = nullptr;
        Handles() = default;
        // Accepts null pointers, so it also cleans up after a constructor that failed halfway.
        ~Handles() { png_destroy_read_struct(&png, &info, nullptr); }
        Handles(const Handles&) = delete;
        Handles& operator=(const Handles&) = delete;
    };

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    Handles h_;  // freed also when the constructor throws
    char message_[200] = "";
};

// Constructing the reader parses the header and checks the size limit; no image rows are read.
PictureSize pngDecodedSize(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    const PngReader png(bytes);
    return pngReducedSize(png.width(), png.height(), drawn);
}

// Decoded in rows straight to the reduced size: a large picture drawn small never takes its
// full size in memory.
Pixels decodePng(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    PngReader png(bytes);
    const PictureSize reduced = pngReducedSize(png.width(), png.height(), drawn);
    // With nothing to reduce, rows are decoded straight into the result instead of passing through
    // the sums.
    if (reduced.width == png.width() && reduced.height == png.height()) return png.readWhole();
    return png.readReduced(reduced);
}

[[noreturn]] void refuseUnknown(std::span<const std::uint8_t> bytes) {
    throw Error("not a JPEG or PNG picture (" + std::to_string(bytes.size()) + " bytes)");
}

}  // namespace

// The content decides the format, not a file name. refuseUnknown never returns, which is why no
// return follows it.
Pixels decodeImage(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    if (isPng(bytes)) return decodePng(bytes, drawn);
    if (isJpeg(bytes)) return decodeJpeg(bytes, drawn);
    refuseUnknown(bytes);
}

// Gives the size decodeImage would produce for the same arguments from the header alone, so damage
// further into the file shows up only when decoding.
PictureSize decodedImageSize(std::span<const std::uint8_t> bytes, PictureSize drawn) {
    if (isPng(bytes)) return pngDecodedSize(bytes, drawn);
    if (isJpeg(bytes)) return jpegDecodedSize(bytes, drawn);
    refuseUnknown(bytes);
}

Pixels decodeImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read " + path);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return decodeImage(bytes);
    } catch (const Error& e) {
        // Puts the path in front of the message, since the decoders see only bytes and cannot name
        // the file.
        throw Error(path + ": " + e.what());
    }
}

// Takes the pixels by value, so a picture that already fits is handed back without a new buffer.
Pixels shrinkToFit(Pixels pixels, int maxSide) {
    if (pixels.width <= maxSide && pixels.height <= maxSide) return pixels;
    const auto [w, h] = fittedSize(pixels.width, pixels.height, maxSide);
    Pixels out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    // Each output pixel is the mean of the source block it covers.
    for (int y = 0; y < h; ++y) {
        const int y0 = static_cast<int>(static_cast<long long>(y) * pixels.height / h);
        // At least one source row is taken, so the pixel count below is never zero. Five rows into
        // two give blocks of rows 0-1 and 2-4.
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * pixels.height / h));
        for (int x = 0; x < w; ++x) {
            const int x0 = static_cast<int>(static_cast<long long>(x) * pixels.width / w);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * pixels.width / w));
            // 64-bit sums, because block sizes are not bounded here as they are for BoxReducer.
            std::uint64_t sum[4] = {};
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p = &pixels.rgba[(static_cast<std::size_t>(sy) * pixels.width + x0) * 4];
                for (int sx = x0; sx < x1; ++sx, p += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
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
    // The zero row stride means tightly packed rows, so rgba must hold width * height * 4 bytes.
    // On failure libpng leaves its reason in image.message.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.rgba.data(), 0, nullptr)) {
        throw Error("cannot write " + path + ": " + image.message);
    }
}

// Alpha is dropped, as JPEG has no channel for it, and colour is stored at half resolution in both
// directions (4:2:0). TurboJPEG takes a quality from 1 to 100.
std::vector<std::uint8_t> encodeJpeg(const Pixels& pixels, int quality) {
    TjHandle tj(tjInitCompress());
    if (!tj.handle) throw Error("JPEG encoder could not start");
    // A null buffer makes TurboJPEG allocate the output itself; that memory has to go back through
    // tjFree, so the bytes are copied into a vector for the caller.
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
