#include "platform/gfx/web/PhoneKeyboard.h"

#include <SDL.h>
#include <emscripten/emscripten.h>

#include <cstring>
#include <string_view>

#include "platform/gfx/web/PushKey.h"

namespace {

// What the page's element relays; the numbers are the page's too.
enum Relay { Insert = 0, Compose = 1, Backspace = 2, Delete = 3, Enter = 4 };

// The longest prefix of `text` within `bytes` that ends on a whole UTF-8 character.
std::size_t wholeCharacters(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text.size();
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return bytes;
}

}  // namespace

// The page's two elements (a textarea for multi-line fields, an input otherwise), made on
// first use, and what they relay. (Kept as written: the formatter would split JS operators.)
// clang-format off
EM_JS(void, velmora_keyboard_place,
      (int shown, float left, float top, float width, float height, int multiline, const char* keyboard), {
    if (!Module.phoneKeyboard) {
        const state = Module.phoneKeyboard = { shown: null, sdlKey: false };
        const relay = (kind, text) => {
            const size = lengthBytesUTF8(text || "") + 1;
            const p = _malloc(size);
            stringToUTF8(text || "", p, size);
            Module._velmora_keyboard_relay(kind, p);
            _free(p);
        };
        const make = (tag) => {
            const element = document.createElement(tag);
            element.setAttribute("autocomplete", "off");
            element.setAttribute("autocorrect", "off");
            element.spellcheck = false;
            // Unseen and untouchable: taps go through to the canvas, which moves the caret.
            // 16px keeps a phone from zooming in on focus.
            Object.assign(element.style, {
                position: "fixed", opacity: "0", color: "transparent", background: "transparent",
                caretColor: "transparent", border: "0", padding: "0", margin: "0", outline: "none",
                resize: "none", overflow: "hidden", fontSize: "16px", pointerEvents: "none", display: "none"
            });
            // SDL takes a key it can name (a physical keyboard's) and keeps its character
            // out of the element; a phone keyboard's keys have no code and come here.
            element.addEventListener("keydown", (e) => {
                state.sdlKey = e.code !== "" && e.keyCode !== 229 && !e.isComposing;
                if (state.sdlKey || e.isComposing) return;
                const kind = { Backspace: 2, Delete: 3, Enter: 4 }[e.key];
                if (kind === undefined) return;
                e.preventDefault();
                relay(kind);
            });
            element.addEventListener("keyup", () => { state.sdlKey = false; });
            element.addEventListener("beforeinput", (e) => {
                if (e.inputType === "insertCompositionText" || e.inputType === "insertFromComposition") return;
                e.preventDefault();
                if (state.sdlKey) return;
                if (e.inputType === "insertText" || e.inputType === "insertReplacementText" ||
                    e.inputType === "insertFromPaste") {
                    relay(0, e.data !== null ? e.data : (e.dataTransfer ? e.dataTransfer.getData("text/plain") : ""));
                } else if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph") {
                    relay(4);
                } else if (e.inputType.startsWith("deleteContentBackward") || e.inputType.startsWith("deleteWordBackward")) {
                    relay(2);
                } else if (e.inputType.startsWith("deleteContentForward") || e.inputType.startsWith("deleteWordForward")) {
                    relay(3);
                }
            });
            element.addEventListener("compositionupdate", (e) => relay(1, e.data));
            element.addEventListener("compositionend", (e) => {
                relay(0, e.data);
                element.value = "";
            });
            element.addEventListener("input", (e) => {
                if (!e.isComposing) element.value = "";
            });
            document.body.appendChild(element);
            return element;
        };
        state.textarea = make("textarea");
        state.input = make("input");
        // A press on the canvas would take the focus away and close the keyboard while the
        // app still types in the field (a tap that moves the caret); the app says when to close.
        Module.canvas.addEventListener("mousedown", (e) => {
            if (state.shown && document.activeElement === state.shown) e.preventDefault();
        });
    }
    const state = Module.phoneKeyboard;
    const element = shown ? (multiline ? state.textarea : state.input) : null;
    if (state.shown && state.shown !== element) {
        state.shown.blur();
        state.shown.style.display = "none";
    }
    state.shown = element;
    if (!element) return;
    if (!multiline) {
        const email = UTF8ToString(keyboard) === "email";
        element.type = email ? "email" : "text";
        element.inputMode = email ? "email" : "text";
        element.setAttribute("autocapitalize", email ? "off" : "sentences");
    }
    const box = Module.canvas.getBoundingClientRect();
    Object.assign(element.style, {
        display: "block", left: (box.left + left * box.width) + "px", top: (box.top + top * box.height) + "px",
        width: (width * box.width) + "px", height: (height * box.height) + "px"
    });
    element.value = "";
    if (document.activeElement !== element) element.focus({ preventScroll: true });
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void velmora_keyboard_relay(int kind, const char* text) {
    std::string_view rest = text;
    switch (kind) {
        case Insert:
            // SDL's text event holds a few characters: long insertions come in pieces.
            while (!rest.empty()) {
                SDL_Event event{};
                event.type = SDL_TEXTINPUT;
                const std::size_t n = wholeCharacters(rest, sizeof event.text.text - 1);
                if (n == 0) return;
                std::memcpy(event.text.text, rest.data(), n);
                SDL_PushEvent(&event);
                rest.remove_prefix(n);
            }
            return;
        case Compose: {
            SDL_Event event{};
            event.type = SDL_TEXTEDITING;
            const std::size_t n = wholeCharacters(rest, sizeof event.edit.text - 1);
            std::memcpy(event.edit.text, rest.data(), n);
            SDL_PushEvent(&event);
            return;
        }
        case Backspace:
            return velmora::pushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
        case Delete:
            return velmora::pushKey(SDLK_DELETE, SDL_SCANCODE_DELETE);
        case Enter:
            return velmora::pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
        default:
            return;
    }
}

namespace velmora {

void placePhoneKeyboard(const TextEntry* entry) {
    if (entry == nullptr) return velmora_keyboard_place(0, 0, 0, 0, 0, 0, "");
    velmora_keyboard_place(1, entry->left, entry->top, entry->width, entry->height, entry->multiline ? 1 : 0,
                           entry->keyboard.c_str());
}

}  // namespace velmora
