#pragma once
// Files a fuzz input is written into, for code that reads its input from files: one
// folder per process, so fuzzers running side by side never share one.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace velmora::fuzz {

inline const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("velmora-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "scenes");
        return d;
    }();
    return dir;
}

inline std::string write(const std::string& name, std::string_view bytes) {
    const auto path = folder() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace velmora::fuzz
