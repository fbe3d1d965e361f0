#include "app/PageSettings.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Addresses the app downloads from: the page's own server only.
constexpr std::array kAddresses{std::string_view("news.text_url"), std::string_view("gallery.carousel_url"),
                                std::string_view("gallery.text_url")};
// How the camera is chosen and its view taken: nothing leaves the page.
constexpr std::array kCamera{std::string_view("camera_tracking.browser_camera"),
                             std::string_view("camera_tracking.fov_y_degrees"),
                             std::string_view("camera_tracking.focal_px")};

bool listed(const auto& keys, std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// Whether `address` is on the server at `origin`: the origin, then the end or a path.
bool onOrigin(std::string_view address, std::string_view origin) {
    return address.starts_with(origin) && (address.size() == origin.size() || address[origin.size()] == '/');
}

}  // namespace

PageSettings pageSettings(const std::vector<std::string>& asked, std::string_view pageOrigin) {
    PageSettings settings;
    for (const std::string& setting : asked) {
        const std::size_t equals = setting.find('=');
        const std::string_view key = std::string_view(setting).substr(0, equals);
        const std::string_view value =
            equals == std::string::npos ? std::string_view() : std::string_view(setting).substr(equals + 1);
        if (listed(kCamera, key) || (listed(kAddresses, key) && onOrigin(value, pageOrigin))) {
            settings.taken.push_back(setting);
        } else if (listed(kAddresses, key)) {
            settings.refused.push_back("the page's address may set " + std::string(key) +
                                       " only to an address on its own server");
        } else {
            settings.refused.push_back("the page's address may not set " + std::string(key));
        }
    }
    return settings;
}

}  // namespace velmora
