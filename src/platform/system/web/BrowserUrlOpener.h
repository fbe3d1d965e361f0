#pragma once
// Opens addresses the way a page does: web pages (and the PDF) in a new tab, so the
// showcase stays open; "tel:", "mailto:" and app-store links through the page's own
// location, which hands them to the phone's dialler, mail app or store without leaving
// the page. UrlOpener has already refused every other scheme.
#include "platform/system/UrlOpener.h"

namespace velmora {

class BrowserUrlOpener final : public UrlOpener {
protected:
    void launch(const std::string& url) override;
};

}  // namespace velmora
