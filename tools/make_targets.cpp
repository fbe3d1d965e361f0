// Draws the printable reference pictures of the AR targets into a folder (content/targets):
// dense, non-repeating shapes and lettering at many sizes, so that every picture has
// plenty of distinct corners at every viewing distance. Each name seeds its own drawing,
// so the same run gives the same files.
//   velmora_make_targets content/targets
#include <array>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/tracking/camera/TargetScore.h"

namespace {

// The prefix is compared with the start of a target's name, so a full name such as Coaster works
// as its own prefix. The size is in pixels, width first.
struct Kind {
    const char* prefix;
    cv::Size size;
};

// Cards are 63x88 mm, pages A4, the painting landscape, the coaster square.
const std::array kKinds{Kind{"Card_", {630, 880}},   Kind{"Brochure_", {840, 1188}},   Kind{"Poster_", {840, 1188}},
                        Kind{"Flyer_", {840, 1188}}, Kind{"OilPainting", {1000, 760}}, Kind{"Coaster", {800, 800}}};

// Each entry is at once the file name, the random seed, the choice of size and, after any
// underscore, the printed title, so renaming one redraws its picture.
const std::array<const char*, 16> kNames{"Card_Torvin",      "Card_Yorra",      "Card_Dravel",     "Card_Losira",
                                         "Card_OrrinVasko",  "Card_Fenwix",     "Card_Marisel",    "Card_Ulvo",
                                         "Brochure_Quellon", "Brochure_Vantor", "Brochure_Brisko", "Brochure_Kelvaro",
                                         "Poster_Misc",      "Flyer_None",      "OilPainting",     "Coaster"};

// Braced arguments are evaluated left to right, which keeps the three draws in a fixed channel
// order.
cv::Scalar colour(cv::RNG& rng) { return {rng.uniform(0.0, 255.0), rng.uniform(0.0, 255.0), rng.uniform(0.0, 255.0)}; }

// The radius is largest times a squared random factor, never below 4: with largest 126, a factor
// of 0.5 gives 31 and 0.05 gives 4. Later shapes cover earlier ones.
void shapes(cv::Mat& img, cv::RNG& rng, int count, int largest, bool strokes) {
    for (int i = 0; i < count; ++i) {
        // Sizes fall off so large shapes set the layout and small ones fill it with detail.
        const int r = std::max(4, static_cast<int>(largest * std::pow(rng.uniform(0.05, 1.0), 2.0)));
        const cv::Point c(rng.uniform(0, img.cols), rng.uniform(0, img.rows));
        const cv::Scalar col = colour(rng);
        // The upper bound of uniform is excluded, so the draw gives 0 to 4, and 4 lands in the
        // default ellipse. With strokes set, every shape is an ellipse.
        switch (strokes ? 4 : rng.uniform(0, 5)) {
            case 0:
                cv::circle(img, c, r, col, rng.uniform(0, 2) ? cv::FILLED : rng.uniform(2, 8), cv::LINE_AA);
                break;
            case 1: {
                const cv::RotatedRect box(
                    c, cv::Size2f(static_cast<float>(r * 2), static_cast<float>(rng.uniform(r / 3 + 2, r * 2))),
                    static_cast<float>(rng.uniform(0.0, 180.0)));
                std::array<cv::Point2f, 4> p;
                box.points(p.data());
                std::vector<cv::Point> poly(p.begin(), p.end());
                cv::fillConvexPoly(img, poly, col, cv::LINE_AA);
                break;
            }
            case 2: {
                std::vector<cv::Point> poly;
                // The bound is drawn again on each pass; since it is at least 3 and at most 6, the
                // polygon gets three to six points.
                for (int k = 0; k < rng.uniform(3, 7); ++k)
                    poly.emplace_back(c.x + rng.uniform(-r, r), c.y + rng.uniform(-r, r));
                // The random points may form a concave or self-crossing outline, which
                // fillConvexPoly could not handle.
                cv::fillPoly(img, std::vector<std::vector<cv::Point>>{poly}, col, cv::LINE_AA);
                break;
            }
            case 3: {
                static const std::array<const char*, 12> words{"VELMORA", "studio",  "design", "42",
                                                               "North",   "atelier", "Ink",    "form",
                                                               "2026",    "Grid",    "type",   "craft"};
                // A radius of 4 gives scale 0.5, whose thickness would truncate to 0 without the
                // minimum of 1; a radius of 126 gives 3.55 and thickness 5.
                const double scale = 0.4 + r / 40.0;
                cv::putText(img, words[static_cast<std::size_t>(rng.uniform(0, 12))], c, rng.uniform(0, 8), scale, col,
                            std::max(1, static_cast<int>(scale * 1.5)), cv::LINE_AA);
                break;
            }
            default:
                cv::ellipse(img, c, cv::Size(r, std::max(2, r / rng.uniform(3, 8))), rng.uniform(0.0, 180.0), 0, 360,
                            col, cv::FILLED, cv::LINE_AA);
        }
    }
}

cv::Mat draw(const std::string& name) {
    cv::Size size{800, 800};
    // A name that matches no prefix keeps the 800 by 800 default.
    for (const Kind& k : kKinds) {
        if (name.rfind(k.prefix, 0) == 0) size = k.size;
    }
    // This one generator feeds the ground and all shapes in turn, so adding, removing or moving a
    // draw changes everything drawn after it.
    cv::RNG rng(std::hash<std::string>{}(name)&0xffffffffu);
    cv::Mat img(size, CV_8UC3);
    // A two-colour gradient ground.
    const cv::Scalar a = colour(rng), b = colour(rng);
    // The new image has undefined contents until this loop has filled every row.
    for (int y = 0; y < img.rows; ++y) {
        const double t = static_cast<double>(y) / img.rows;
        img.row(y).setTo(a * (1 - t) + b * t);
    }
    const bool painting = name == "OilPainting";
    shapes(img, rng, painting ? 1600 : 260, std::min(size.width, size.height) / 5, painting);
    // The blur comes before the title so that it softens only the painting and leaves the letters
    // sharp.
    if (painting) cv::GaussianBlur(img, img, cv::Size(3, 3), 0.7);
    // The title band, readable and with sharp letter corners.
    const std::string title = name.substr(name.find('_') == std::string::npos ? 0 : name.find('_') + 1);
    const double scale = size.width / 260.0;
    int base = 0;
    // Font, scale and thickness must match the putText call below, or the band and centring no
    // longer fit. The height excludes the part below the baseline, which goes into base.
    const cv::Size text = cv::getTextSize(title, cv::FONT_HERSHEY_DUPLEX, scale, 3, &base);
    // This is the left end of the baseline; on a card it lies at 880 - 73 = 807.
    const cv::Point at((size.width - text.width) / 2, size.height - size.height / 12);
    cv::rectangle(img, at + cv::Point(-12, base + 10), at + cv::Point(text.width + 12, -text.height - 10),
                  cv::Scalar(250, 250, 250), cv::FILLED);
    cv::putText(img, title, at, cv::FONT_HERSHEY_DUPLEX, scale, cv::Scalar(20, 20, 20), 3, cv::LINE_AA);
    if (name == "Coaster") {
        cv::Mat round(size, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::Mat mask = cv::Mat::zeros(size, CV_8U);
        cv::circle(mask, {size.width / 2, size.height / 2}, size.width / 2 - 6, 255, cv::FILLED, cv::LINE_AA);
        // Only pixels under the disc are copied, so the corners stay white, and any part of the
        // title band outside the disc is cut off.
        img.copyTo(round, mask);
        img = round;
    }
    // Drawn last so that the frame also surrounds the coaster's white corners.
    cv::rectangle(img, {0, 0}, {size.width - 1, size.height - 1}, cv::Scalar(30, 30, 30), 6);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velmora_make_targets FOLDER\n";
        return 2;
    }
    std::vector<std::string> files;
    for (const char* name : kNames) {
        const std::string path = std::string(argv[1]) + "/" + name + ".jpg";
        // imwrite does not create folders, so the target folder must already exist. A failure
        // stops the run, leaving the pictures already written in place.
        if (!cv::imwrite(path, draw(name), {cv::IMWRITE_JPEG_QUALITY, 92})) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
        files.push_back(path);
    }
    // Rate what was drawn, as a designer would before printing.
    return velmora::targetScore(files, std::cout) == 0 ? 0 : 1;
}
