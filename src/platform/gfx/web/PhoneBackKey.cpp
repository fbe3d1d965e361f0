#include "platform/gfx/web/PhoneBackKey.h"

#include <emscripten/emscripten.h>

#include "platform/gfx/web/PushKey.h"

// (Kept as written: the formatter would split JS operators.)
// clang-format off
EM_JS(void, velmora_back_key_follow, (), {
    const state = Module.phoneBackKey = { ours: false, leaving: false };
    const keep = () => {
        if (state.ours || state.leaving) return;
        history.pushState({ velmora: true }, "");
        state.ours = true;
    };
    for (const type of ["pointerdown", "keydown"]) {
        window.addEventListener(type, () => { state.leaving = false; keep(); }, true);
    }
    window.addEventListener("popstate", () => {
        state.ours = false;
        Module._velmora_back_key_pressed();
        keep();
    });
});

// Our entry on top (when Back was a key, not the browser's) goes too.
EM_JS(void, velmora_back_key_leave, (), {
    const state = Module.phoneBackKey;
    state.leaving = true;
    history.go(state.ours ? -2 : -1);
    state.ours = false;
});
// clang-format on

extern "C" {

// The browser's Back: the app's Back in the next frame, as the Escape key is.
EMSCRIPTEN_KEEPALIVE void velmora_back_key_pressed() { velmora::pushKey(SDLK_AC_BACK, SDL_SCANCODE_AC_BACK); }
}

namespace velmora {

void followPhoneBackKey(WindowOptions& options) {
    velmora_back_key_follow();
    options.backAtTop = [] { velmora_back_key_leave(); };
}

}  // namespace velmora
