#pragma once
// Hands an address to the system, which picks the program that opens it (browser, PDF
// viewer, mail program, dialler). The app never learns the outcome.
#include <string>

namespace velmora {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands over web pages, mail and telephone links and app-store pages (http, https,
    // mailto, tel, market, itms-apps, itms-appss); any other address is an Error naming it,
    // since addresses also come from downloaded files and a handler opens local files and
    // scripts as readily as pages.
    void open(const std::string& url);

protected:
    virtual void launch(const std::string& url) = 0;
};

}  // namespace velmora
