#pragma once
// What a key press asks of the window, read from SDL's key and modifiers:
//   Escape, the phone's Back       Back
//   Tab                            the next input field
//   arrows, Home, End, Backspace,  an edit of the focused field; Shift selects, Ctrl goes
//   Delete, Ctrl+A                 by word (or to the ends of the whole text)
//   Enter                          a new line (in a multi-line field)
//   Ctrl+C, Ctrl+Insert            copy;  Ctrl+X, Shift+Delete  cut
//   Ctrl+V, Shift+Insert           paste
//   a character key without Ctrl   the drawn button with that key (Button::key)
#include <optional>

#include "platform/ui/UiInput.h"

struct SDL_Keysym;

namespace velmora {

struct KeyCommand {
    enum class Kind { Back, NextField, Edit, NewLine, Copy, Cut, Paste, ButtonKey };
    Kind kind = Kind::Back;
    EditKey edit = EditKey::Left;
    bool extend = false;  // Shift
    bool byWord = false;  // Ctrl
    char key = 0;         // a button's key, as Button::key writes it
};

// Nothing for a key that asks for nothing.
[[nodiscard]] std::optional<KeyCommand> keyCommand(const SDL_Keysym& keysym);

}  // namespace velmora
