/*
 * Turns a response body into the finished state of a WebRequest. Decoding is kept apart from
 * finishing, so tryDecodePicture can run on another thread while the finish functions fill the
 * request on the main thread. The body and the outcome are stored first and finish() comes last,
 * because whoever waits may read the request once it is finished.
 */
#include "platform/net/WebResults.h"

#include <cstdint>
#include <exception>
#include <span>

#include "platform/image/ImageCodec.h"

namespace velmora {

std::string pictureName(std::string_view url) {
    // The query goes first, since it may hold slashes itself: "a/b.png?u=x/y" gives "b.png". An
    // address ending in a slash gives an empty name.
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.find_last_of('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

namespace {

std::span<const std::uint8_t> asBytes(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<Pixels> tryDecodePicture(std::string_view bytes, PictureSize drawn) {
    try {
        return decodeImage(asBytes(bytes), drawn);
    } catch (const std::exception&) {  // also bad_alloc: this runs on the decoding thread
        return std::nullopt;
    }
}

std::optional<PictureSize> tryReadPictureSize(std::string_view bytes, PictureSize drawn) {
    try {
        return decodedImageSize(asBytes(bytes), drawn);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void finishText(WebRequest& request, std::string body, bool succeeded, std::string failure) {
    request.setText(std::move(body));
    request.setOutcome(succeeded, std::move(failure));
    request.finish();
}

void finishPicture(WebRequest& request, std::optional<Pixels> pixels, bool succeeded, std::string failure,
                   PictureShare share) {
    if (pixels) {
        request.setPicture(std::make_shared<Texture>(pictureName(request.url()), std::move(*pixels), std::move(share)));
    } else {
        request.setPicture(Texture::failedLoad());
        // Here the body arrived but gave no pixels; a failure the caller already reported keeps
        // its own text.
        if (succeeded) {
            succeeded = false;
            failure = "the body is not a picture";
        }
    }
    request.setOutcome(succeeded, std::move(failure));
    request.finish();
}

}  // namespace velmora
