#pragma once
// Pictures decoded and encoded with the real codecs: libjpeg-turbo for JPEG, libpng for
// PNG. Downloaded bytes are untrusted: any failure is an Error, never a crash.
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/Texture.h"

namespace velmora {

// Decodes JPEG or PNG (told apart by their signatures) into RGBA.
Pixels decodeImage(std::span<const std::uint8_t> bytes);
Pixels decodeImageFile(const std::string& path);
void writePng(const std::string& path, const Pixels& pixels);
std::vector<std::uint8_t> encodeJpeg(const Pixels& pixels, int quality);

}  // namespace velmora
