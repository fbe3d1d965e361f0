#pragma once
// The failure convention: checked access throws, the engine catches at each callback
// boundary and writes one log line; steps already done stand.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Entry `index` of `list`, or an Error naming `what`.
template <class List>
decltype(auto) at(List& list, long long index, std::string_view what) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        throw Error("index " + std::to_string(index) + " is out of range for " + std::string(what) + " (" +
                    std::to_string(list.size()) + " entries)");
    }
    return list[static_cast<std::size_t>(index)];
}

// A reference that the scene must have set; an Error naming `what` when it did not.
template <class T>
T& need(T* pointer, std::string_view what) {
    if (pointer == nullptr) throw Error(std::string(what) + " is not set");
    return *pointer;
}

// Base-10 signed 32-bit integer with blanks around it and one leading sign allowed.
std::optional<std::int32_t> tryParseInt32(std::string_view text);
// As tryParseInt32, but a text that is not such a number is an Error.
std::int32_t parseInt32(std::string_view text, std::string_view what);

// The text with its control characters (C0, DEL, C1) written as \xNN, so that a message
// quoting outside data stays one line and sends a terminal nothing it would obey.
std::string printable(std::string_view text);

// Splits at every line feed only; empty lines count, so "" gives one empty line. A leading
// UTF-8 byte-order mark belongs to no line.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace velmora
