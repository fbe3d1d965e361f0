/*
 * Opens the address the scene gave, after checking it at each press.
 */
#include "shell/LinkButton.h"

#include "platform/config/Settings.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/system/UrlOpener.h"

namespace velmora {

void LinkButton::Open() {
    // An empty result means the address passed; otherwise the text ends the Error's message and
    // the opener is not reached.
    if (std::string problem = checks::linkAddress(address); !problem.empty()) {
        throw Error("LinkButton address \"" + address + "\" " + problem);
    }
    service<UrlOpener>().open(address);
}

void LinkButton::describe(TypeBuilder<LinkButton>& t) {
    t.field("address", &LinkButton::address).action("Open", &LinkButton::Open);
}

}  // namespace velmora
