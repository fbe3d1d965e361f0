#pragma once
// Hands an address to the system, which picks the program that opens it (browser, PDF
// viewer, mail program, dialler). The app never learns the outcome.
#include <string>

namespace velmora {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const std::string& url) = 0;
};

}  // namespace velmora
