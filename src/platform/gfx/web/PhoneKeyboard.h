#pragma once
// A phone's own keyboard for the page. A canvas cannot open it, so while a field is being
// typed in, a transparent text element of the page lies over the field with the focus, and
// what is typed there reaches the window as SDL's text input, composition and keys; the
// field's text and caret stay the app's own (the element is emptied as it goes). Keys of a
// physical keyboard reach SDL directly, as before, and are not relayed a second time.
#include "platform/gfx/Window.h"

namespace velmora {

// For WindowOptions::textEntry: the element follows the field, and a null entry blurs it,
// which closes the keyboard.
void placePhoneKeyboard(const TextEntry* entry);

}  // namespace velmora
