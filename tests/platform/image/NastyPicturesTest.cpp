// Pictures as the world makes them: print work in CMYK and YCCK, panoramas wider than any
// texture, and files that declare a size nobody should allocate. Each decodes to something
// drawable or is refused with an error; in the app each draws or fails, never crashes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/core/Error.h"
#include "platform/image/ImageCodec.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

Pixels filled(int width, int height, std::array<std::uint8_t, 4> rgba) {
    Pixels p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.rgba.insert(p.rgba.end(), rgba.begin(), rgba.end());
    return p;
}

// Inks as Photoshop stores them in a CMYK JPEG: inverted, 255 = no ink.
constexpr std::uint8_t kRedInks[4] = {255, 0, 0, 255};

// A CMYK JPEG without colour transform, the way libjpeg writes one (with an Adobe segment).
Bytes cmykJpeg(int width, int height) {
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_CMYK);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), kRedInks, kRedInks + 4);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The same inks through TurboJPEG, which writes CMYK as YCCK.
Bytes ycckJpeg(int width, int height) {
    std::vector<std::uint8_t> inks;
    for (int i = 0; i < width * height; ++i) inks.insert(inks.end(), kRedInks, kRedInks + 4);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, inks.data(), width, 0, height, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

Bytes jpeg(const Pixels& p) { return encodeJpeg(p, 90); }

void putBigEndian(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG whose header declares `width` x `height` pixels, followed by almost no data: what a
// decompression bomb looks like before its first row.
Bytes pngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&b](const char* type, const Bytes& data) {
        putBigEndian(b, static_cast<std::uint32_t>(data.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        b.insert(b.end(), typed.begin(), typed.end());
        putBigEndian(b, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    Bytes header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return b;
}

// A small JPEG whose frame header is rewritten to declare `width` x `height`.
Bytes jpegDeclaring(int width, int height) {
    Bytes b = jpeg(filled(16, 16, {9, 9, 9, 255}));
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = static_cast<std::uint8_t>(height >> 8), b[i + 6] = static_cast<std::uint8_t>(height);
            b[i + 7] = static_cast<std::uint8_t>(width >> 8), b[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return b;
}

// A PNG of `p` as a paint program writes one: in rows, or in the seven interlace passes.
Bytes png(const Pixels& p, bool interlaced) {
    Bytes out;
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(w);
    png_set_write_fn(
        w, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(s));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(w, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8, PNG_COLOR_TYPE_RGBA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows;
    for (int y = 0; y < p.height; ++y)
        rows.push_back(const_cast<png_bytep>(&p.rgba[static_cast<std::size_t>(y) * p.width * 4]));
    png_set_rows(w, info, rows.data());
    png_write_png(w, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&w, &info);
    return out;
}

// A grey progressive JPEG in `scans` scans: the usual ten, or each coefficient refined bit by
// bit, 704 scans in all, as a file made to be slow is built.
Bytes progressiveJpeg(bool bitByBit) {
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = c.image_height = 64;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    std::vector<jpeg_scan_info> scans;
    if (bitByBit) {
        constexpr int kTopBit = 10;
        for (int first = 0; first < 64; ++first) {
            for (int bit = kTopBit; bit >= 0; --bit) {
                jpeg_scan_info s{};
                s.comps_in_scan = 1;
                s.Ss = s.Se = first;
                s.Ah = bit == kTopBit ? 0 : bit + 1;
                s.Al = bit;
                scans.push_back(s);
            }
        }
        c.scan_info = scans.data();
        c.num_scans = static_cast<int>(scans.size());
    } else {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(64);
    while (c.next_scanline < c.image_height) {
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>(x * 4 + c.next_scanline);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

std::array<int, 3> meanColour(const Pixels& p) {
    long long sum[3] = {};
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c) sum[c] += p.rgba[i + static_cast<std::size_t>(c)];
    }
    const long long n = std::max<long long>(1, static_cast<long long>(p.rgba.size() / 4));
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

}  // namespace

TEST(NastyPictures, PrintWorkAndHugePicturesDecodeToSomethingDrawable) {
    struct Case {
        const char* what;
        Bytes bytes;
        int width, height;          // as decoded
        std::array<int, 3> colour;  // mean colour, each channel within 8
    };
    const Case cases[] = {
        {"a CMYK JPEG", cmykJpeg(64, 32), 64, 32, {255, 0, 0}},
        {"a YCCK JPEG", ycckJpeg(64, 32), 64, 32, {255, 0, 0}},
        // Wider than any texture: scaled on decode by the DCT, 1/8 here.
        {"a 20000 x 40 JPEG", jpeg(filled(20000, 40, {30, 90, 200, 255})), 2500, 5, {30, 90, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels p = decodeImage(c.bytes);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        const auto mean = meanColour(p);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mean[static_cast<std::size_t>(k)], c.colour[static_cast<std::size_t>(k)], 8);
    }
}

TEST(NastyPictures, ADeclaredSizeBeyondTheBoundIsRefusedBeforeDecoding) {
    for (const Bytes& bomb : {pngDeclaring(30000, 30000), jpegDeclaring(30000, 30000)}) {
        try {
            decodeImage(bomb);
            ADD_FAILURE() << "decoded a 30000 x 30000 picture";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("not acceptable"));
        }
    }
}

// Decoded at the smallest DCT scale that still covers the place it is drawn at.
TEST(NastyPictures, AJpegDecodesNoLargerThanItIsDrawn) {
    const Bytes photo = jpeg(filled(1600, 1200, {120, 60, 30, 255}));
    struct Case {
        PictureSize drawn;
        int width, height;
    };
    for (const Case& c : {Case{{760, 520}, 800, 600}, Case{{100, 100}, 200, 150}, Case{{1700, 100}, 1600, 1200},
                          Case{{}, 1600, 1200}}) {
        const Pixels p = decodeImage(photo, c.drawn);
        EXPECT_EQ(p.width, c.width) << c.drawn.width << "x" << c.drawn.height;
        EXPECT_EQ(p.height, c.height) << c.drawn.width << "x" << c.drawn.height;
    }
}

// Rows (or interlace passes) are averaged into the drawn size as they are read: the result
// is what averaging the whole picture down would give, and the whole never exists.
TEST(NastyPictures, APngDecodesInRowsToTheSizeItIsDrawn) {
    // Red on the left half, blue on the right, a grey ramp down: every block boundary counts.
    Pixels halves{800, 600, {}};
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const auto ramp = static_cast<std::uint8_t>(y * 255 / 599);
            const std::array<std::uint8_t, 4> px = x < 400 ? std::array<std::uint8_t, 4>{255, ramp, 0, 255}
                                                           : std::array<std::uint8_t, 4>{0, ramp, 255, 128};
            halves.rgba.insert(halves.rgba.end(), px.begin(), px.end());
        }
    }
    struct Case {
        PictureSize drawn;
        int width, height;
    };
    for (const bool interlaced : {false, true}) {
        const Bytes bytes = png(halves, interlaced);
        for (const Case& c : {Case{{100, 75}, 100, 75}, Case{{100, 40}, 100, 75}, Case{{30, 90}, 120, 90},
                              Case{{900, 100}, 800, 600}, Case{{}, 800, 600}}) {
            SCOPED_TRACE(std::string(interlaced ? "interlaced " : "") + std::to_string(c.drawn.width) + "x" +
                         std::to_string(c.drawn.height));
            const Pixels p = decodeImage(bytes, c.drawn);
            ASSERT_EQ(p.width, c.width);
            ASSERT_EQ(p.height, c.height);
            const PictureSize announced = decodedImageSize(bytes, c.drawn);
            EXPECT_EQ(announced.width, c.width);
            EXPECT_EQ(announced.height, c.height);
            const Pixels expected = shrinkToFit(halves, std::max(c.width, c.height));
            EXPECT_EQ(p.rgba, expected.rgba);
        }
    }
}

TEST(NastyPictures, AProgressiveJpegOfEndlessScansIsRefused) {
    EXPECT_EQ(decodeImage(progressiveJpeg(false)).width, 64);
    try {
        decodeImage(progressiveJpeg(true));
        ADD_FAILURE() << "decoded a JPEG of 704 scans";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("500 scans"));
    }
}

TEST(NastyPictures, AveragingDownKeepsProportionsAndColour) {
    const Pixels wide = shrinkToFit(filled(9000, 30, {10, 200, 100, 255}), kLargestPictureSide);
    EXPECT_EQ(wide.width, kLargestPictureSide);
    EXPECT_EQ(wide.height, 13);
    EXPECT_EQ(meanColour(wide), (std::array<int, 3>{10, 200, 100}));
}

// The news as a careless server could send it, through the app headless with its drawing
// and a text limit wide enough to let it all in: every article opens and draws, nothing
// crashes, and no step fails.
TEST(NastyContent, EveryArticleOpensAndDrawsInTheApp) {
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-nasty-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "shots");
    auto write = [&folder](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    std::string words;
    while (words.size() < (std::size_t{2} << 20)) words += "ordinary words of a long article, ";
    write("1.txt", "2\n" + std::string(1'000'000, 'W') + "\nOne word\nbody\nhttps://site.test/1\n");
    write("2.txt", "2\nTwo megabytes\nof words\n" + words + "\nhttps://site.test/2\n");
    write("3.txt",
          "\xEF\xBB\xBF"
          "2\nByte-order mark\nsub\nbody\nhttps://site.test/3\n");
    for (int n = 4; n <= 6; ++n) write(std::to_string(n) + ".txt", "3\nPlain " + std::to_string(n) + "\nsub\nbody\n");
    write("1.jpg", text(cmykJpeg(320, 180)));
    write("2.jpg", text(jpeg(filled(20000, 40, {30, 90, 200, 255}))));
    write("3.jpg", text(pngDeclaring(30000, 30000)));
    write("4.jpg", text(ycckJpeg(320, 180)));
    write("5.jpg", text(jpegDeclaring(30000, 30000)));
    write("6.jpg", text(jpeg(filled(1600, 1200, {200, 120, 40, 255}))));
    std::string scenario = "load Menu\nframes 20\npress *Latest News*\nframes 30\nscreenshot news\n";
    for (int k = 0; k < 6; ++k) {
        scenario += "press " + std::to_string(k) + "\nframes 30\nscreenshot article-" + std::to_string(k) +
                    "\nget @DownloadArticles articleID\nexpect value: " + std::to_string(k) +
                    "\npress ButtonBack\nframes 30\n";
    }
    write("scenario.txt", scenario);

    // The GL driver keeps a few allocations to the end; in a sanitizer build that is no fault of ours.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + std::string(VELMORA_EXE) +
                                " --data " VELMORA_SOURCE_DIR
                                " --set network.text_limit_kb=4096 --set news.text_url=file://" +
                                folder.string() + "/ run " + (folder / "scenario.txt").string() + " --screenshot-dir " +
                                (folder / "shots").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);

    EXPECT_EQ(WEXITSTATUS(status), 0) << out.substr(0, 4000);
    EXPECT_THAT(out, ::testing::Not(HasSubstr("failed")));
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(std::filesystem::exists(folder / "shots" / ("article-" + std::to_string(k) + ".png")));
    std::filesystem::remove_all(folder);
}
