#pragma once
// An input field: its text and the editing of it. Positions are byte offsets into `text`
// that always fall on character boundaries (UTF-8); the selection runs between `anchor`
// and `caret` and is empty when they are equal. Text set from outside (a scene, the
// runner, the form) may leave them anywhere: every edit first brings them back inside.
// What needs the drawn lines (a click, Up/Down, Home/End of a wrapped line) is the
// input side's, which then calls moveTo.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class InputField : public Component {
public:
    std::string text;
    std::string placeholder;
    int characterLimit = 0;  // 0: none but kMostBytes
    // What any field holds at most, whatever its limit says.
    static constexpr std::size_t kMostBytes = 64 * 1024;
    bool multiline = false;
    // The keyboard a phone offers for it: "email" for an address, else ordinary text.
    std::string keyboard;
    // Outlined as missing (the form found it so); editing the field clears it.
    bool missing = false;

    std::size_t caret = 0;
    std::size_t anchor = 0;
    // What an input method is composing at the caret: shown, not yet part of the text.
    std::string composition;

    // Typed or pasted text replaces the selection. Each line break (LF, CR LF or CR) is a
    // line feed, or a space in a single-line field; bytes that are not UTF-8 are left out. The
    // limit counts characters, not bytes, and stops the insertion at the first character that
    // does not fit, as kMostBytes does.
    void insert(std::string_view typed);
    // The selection, or else the character before (after) the caret.
    void backspace();
    void deleteForward();
    // The selected text removed and returned (empty without a selection).
    std::string cut();
    [[nodiscard]] std::string selectedText() const;
    [[nodiscard]] bool hasSelection() const { return caret != anchor; }

    // `extend` keeps the anchor where it is, so the selection grows or shrinks.
    void moveTo(std::size_t offset, bool extend);
    // By characters (or, with `byWord`, to the start of the previous or next word); with
    // a selection and no `extend`, to its near edge.
    void moveLeft(bool extend, bool byWord = false);
    void moveRight(bool extend, bool byWord = false);
    void selectAll();
    // Puts the caret at the end, nothing selected: how the field takes the focus.
    void focusAtEnd();

    [[nodiscard]] std::size_t selectionStart() const { return caret < anchor ? caret : anchor; }
    [[nodiscard]] std::size_t selectionEnd() const { return caret < anchor ? anchor : caret; }

    static void describe(TypeBuilder<InputField>& t);

private:
    void keepInside();
    void eraseSelection();
    [[nodiscard]] std::size_t previousCharacter(std::size_t at) const;
    [[nodiscard]] std::size_t nextCharacter(std::size_t at) const;
};

}  // namespace velmora
