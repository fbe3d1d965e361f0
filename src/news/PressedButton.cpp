/*
 * Reads the selected element's name and parses it, so a name such as "Menu" gives 0 just as "0"
 * does.
 */
#include "news/PressedButton.h"

#include "platform/core/Error.h"
#include "platform/core/Scene.h"

namespace velmora {

const std::string& pressedButtonName(const Component& from) {
    return need(from.object().scene().selected(), "the selected UI element").name();
}

std::int32_t pressedButtonNumber(const Component& from) { return tryParseInt32(pressedButtonName(from)).value_or(0); }

}  // namespace velmora
