#pragma once
// Opens addresses the way a page does: web pages (and the PDF) in a new tab, so the
// showcase stays open; "tel:" and "mailto:" through the page's own location, which hands
// them to the phone's dialler or mail app without leaving the page. Other schemes
// (javascript:, data:, file:) are refused: they would run or show something in the page.
#include "platform/system/UrlOpener.h"

namespace velmora {

class BrowserUrlOpener final : public UrlOpener {
public:
    // An Error for an address whose scheme a page should not open.
    void open(const std::string& url) override;
};

}  // namespace velmora
