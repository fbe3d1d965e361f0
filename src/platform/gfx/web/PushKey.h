#pragma once
// A key press handed to SDL's queue from the page's own elements and events, which the
// window then handles as it does a key of a physical keyboard.
#include <SDL.h>

namespace velmora {

inline void pushKey(SDL_Keycode key, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

}  // namespace velmora
