#pragma once
// Pictures decoded and encoded with the real codecs: libjpeg-turbo for JPEG, libpng for
// PNG. Downloaded bytes are untrusted: any failure is an Error, never a crash.
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/Texture.h"

namespace velmora {

// No side of a decoded picture is longer: the texture side every GL ES 3 device of a phone
// offers, far more than a phone's screen shows. Larger pictures are scaled down on decode.
constexpr int kLargestPictureSide = 4096;

// Decodes JPEG or PNG (told apart by their signatures) into RGBA: CMYK and YCCK JPEGs (as
// print work makes them) into RGB too. A JPEG is decoded at the smallest of libjpeg-turbo's
// scales that still covers `drawn` (full size when it is empty); a PNG is averaged down in
// rows as it is read to the smallest size that covers `drawn`. A picture that declares a size
// beyond what may be allocated is refused before anything is, a JPEG of over 500 scans too.
Pixels decodeImage(std::span<const std::uint8_t> bytes, PictureSize drawn = {});
// The size decodeImage gives these bytes, read from their header alone (cheap enough for
// any frame); throws as decodeImage does for bytes that are no picture of an acceptable size.
PictureSize decodedImageSize(std::span<const std::uint8_t> bytes, PictureSize drawn = {});
Pixels decodeImageFile(const std::string& path);
// The picture averaged down to fit `maxSide` on both sides, keeping its proportions.
Pixels shrinkToFit(Pixels pixels, int maxSide);
void writePng(const std::string& path, const Pixels& pixels);
std::vector<std::uint8_t> encodeJpeg(const Pixels& pixels, int quality);

}  // namespace velmora
