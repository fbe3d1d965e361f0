#pragma once
// How every web backend hands a finished request back, on the main thread, so that all
// of them name and fail pictures alike.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Texture.h"
#include "platform/net/Web.h"

namespace velmora {

// The last path segment of an address, without query or fragment: ".../news/3.jpg" -> "3.jpg".
std::string pictureName(std::string_view url);

// Decoded pixels, or nothing when the bytes are no picture the decoders read. Safe on any
// thread.
std::optional<Pixels> tryDecodePicture(std::string_view bytes, PictureSize drawn = {});

// The size the bytes decode to, read from their header alone (cheap enough for the main
// thread), or nothing when they are no picture the decoders read.
std::optional<PictureSize> tryReadPictureSize(std::string_view bytes, PictureSize drawn = {});

// Sets the outcome and the body, then marks the request finished.
void finishText(WebRequest& request, std::string body, bool succeeded, std::string failure);
// As finishText; without pixels the picture is the platform's failed-load picture. `share`
// holds the pixels' memory against a picture budget.
void finishPicture(WebRequest& request, std::optional<Pixels> pixels, bool succeeded, std::string failure,
                   PictureShare share = {});

}  // namespace velmora
