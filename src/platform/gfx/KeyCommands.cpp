/*
 * Maps one key press to at most one command and keeps no state. The switch takes the keys with a
 * fixed meaning; what falls through is tested for the Ctrl letters, then for plain characters.
 */
#include "platform/gfx/KeyCommands.h"

#include <SDL.h>

namespace velmora {

std::optional<KeyCommand> keyCommand(const SDL_Keysym& keysym) {
    const SDL_Keycode key = keysym.sym;
    const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
    using Kind = KeyCommand::Kind;
    const auto command = [](Kind kind) { return KeyCommand{kind}; };
    // Carries both modifiers along: Ctrl+Shift+Left becomes Left with extend and byWord set.
    const auto edit = [&](EditKey k) { return KeyCommand{Kind::Edit, k, shift, ctrl}; };
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return command(Kind::Back);
        case SDLK_TAB:
            return command(Kind::NextField);
        case SDLK_BACKSPACE:
            return edit(EditKey::Backspace);
        case SDLK_DELETE:
            return shift ? command(Kind::Cut) : edit(EditKey::Delete);
        case SDLK_LEFT:
            return edit(EditKey::Left);
        case SDLK_RIGHT:
            return edit(EditKey::Right);
        case SDLK_UP:
            return edit(EditKey::Up);
        case SDLK_DOWN:
            return edit(EditKey::Down);
        case SDLK_HOME:
            return edit(EditKey::Home);
        case SDLK_END:
            return edit(EditKey::End);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return command(Kind::NewLine);
        case SDLK_INSERT:
            // Shift is tested first, so it wins when both modifiers are held.
            if (shift) return command(Kind::Paste);
            if (ctrl) return command(Kind::Copy);
            return std::nullopt;
        default:
            break;
    }
    if (ctrl && key == SDLK_a) return edit(EditKey::SelectAll);
    if (ctrl && key == SDLK_c) return command(Kind::Copy);
    if (ctrl && key == SDLK_x) return command(Kind::Cut);
    if (ctrl && key == SDLK_v) return command(Kind::Paste);
    // SDL's codes for printable ASCII are the characters themselves, so this range is 33 to 126
    // and fits a char. The code ignores Shift: Shift+A still gives 'a'.
    if (!ctrl && key > SDLK_SPACE && key < SDLK_DELETE)
        return KeyCommand{Kind::ButtonKey, EditKey::Left, false, false, static_cast<char>(key)};
    return std::nullopt;
}

}  // namespace velmora
