/*
 * Edits UTF-8 text through a caret and an anchor held as byte offsets. Edits first pull both
 * offsets onto character boundaries, then work by erasing the selection: deleting a single
 * character just selects it beforehand. Moves compute a target offset and hand it to `moveTo()`,
 * which sets the caret and, unless extending, the anchor.
 */
#include "platform/ui/InputField.h"

#include <algorithm>

namespace velmora {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9 (é) only A9 matches, so counting the
// other bytes counts characters.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characters(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return !continuation(c); }));
}

// Only these four blanks separate words; punctuation and bytes of non-ASCII characters belong to
// them.
bool wordCharacter(char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; }

// Every line break (LF, CR LF, CR) as `lineBreak`: a line feed, or a blank in one line.
std::string withBreaks(std::string_view text, char lineBreak) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += lineBreak;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// An offset inside a character moves back to its first byte: in a lone é, 1 becomes 0. The end of
// the text is a valid position.
void InputField::keepInside() {
    auto inside = [&](std::size_t at) {
        at = std::min(at, text.size());
        while (at > 0 && at < text.size() && continuation(text[at])) --at;
        return at;
    };
    caret = inside(caret);
    anchor = inside(anchor);
}

std::size_t InputField::previousCharacter(std::size_t at) const {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(text[at])) --at;
    return at;
}

std::size_t InputField::nextCharacter(std::size_t at) const {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && continuation(text[at])) ++at;
    return at;
}

// Callers run `keepInside()` first, since `erase` throws when its start lies past the end.
void InputField::eraseSelection() {
    const std::size_t from = selectionStart();
    text.erase(from, selectionEnd() - from);
    caret = anchor = from;
}

void InputField::insert(std::string_view typed) {
    keepInside();
    missing = false;
    eraseSelection();
    const std::string flat = withBreaks(typed, multiline ? '\n' : ' ');
    std::string_view accepted = flat;
    if (characterLimit > 0) {
        // Counted after the selection is gone, so replaced text frees room: with a limit of 5,
        // "hello" with "ell" selected takes 3 characters. The inner min keeps the unsigned
        // subtraction from wrapping when the text already exceeds the limit.
        const std::size_t room =
            static_cast<std::size_t>(characterLimit) - std::min<std::size_t>(characterLimit, characters(text));
        std::size_t end = 0;
        for (std::size_t taken = 0; end < flat.size() && taken < room; ++taken) {
            ++end;
            while (end < flat.size() && continuation(flat[end])) ++end;
        }
        accepted = accepted.substr(0, end);
    }
    text.insert(caret, accepted);
    caret = anchor = caret + accepted.size();
}

void InputField::backspace() {
    keepInside();
    missing = false;
    // At the start of the text the anchor equals the caret, and nothing is erased.
    if (!hasSelection()) anchor = previousCharacter(caret);
    eraseSelection();
}

void InputField::deleteForward() {
    keepInside();
    missing = false;
    if (!hasSelection()) anchor = nextCharacter(caret);
    eraseSelection();
}

std::string InputField::selectedText() const {
    // Being const, this cannot repair the offsets, so it clamps them to the text's length;
    // `substr` would throw on a start beyond it.
    const std::size_t from = std::min(selectionStart(), text.size());
    return text.substr(from, std::min(selectionEnd(), text.size()) - from);
}

std::string InputField::cut() {
    keepInside();
    std::string removed = selectedText();
    if (!removed.empty()) {
        missing = false;
        eraseSelection();
    }
    return removed;
}

void InputField::moveTo(std::size_t offset, bool extend) {
    caret = offset;
    if (!extend) anchor = offset;
    keepInside();
}

void InputField::moveLeft(bool extend, bool byWord) {
    keepInside();
    // A plain move only collapses the selection to its left edge; a move by word goes on from the
    // caret.
    if (hasSelection() && !extend && !byWord) return moveTo(selectionStart(), false);
    std::size_t at = previousCharacter(caret);
    if (byWord) {
        while (at > 0 && !wordCharacter(text[at])) at = previousCharacter(at);
        while (at > 0 && wordCharacter(text[previousCharacter(at)])) at = previousCharacter(at);
    }
    moveTo(at, extend);
}

void InputField::moveRight(bool extend, bool byWord) {
    keepInside();
    if (hasSelection() && !extend && !byWord) return moveTo(selectionEnd(), false);
    std::size_t at = nextCharacter(caret);
    if (byWord) {
        while (at < text.size() && wordCharacter(text[at])) at = nextCharacter(at);
        while (at < text.size() && !wordCharacter(text[at])) at = nextCharacter(at);
    }
    moveTo(at, extend);
}

void InputField::selectAll() {
    anchor = 0;
    // The caret takes the end, so a following extending move adjusts the selection there.
    caret = text.size();
}

void InputField::focusAtEnd() { caret = anchor = text.size(); }

// The caret, anchor, `missing` and `composition` are editing state and are not registered.
void InputField::describe(TypeBuilder<InputField>& t) {
    t.field("text", &InputField::text)
        .field("placeholder", &InputField::placeholder)
        .field("characterLimit", &InputField::characterLimit)
        .field("multiline", &InputField::multiline)
        .field("keyboard", &InputField::keyboard);
}

}  // namespace velmora
