/*
 * Edits UTF-8 text by byte offset, keeping caret and anchor on character boundaries. Typing,
 * deleting, cutting and stepping left or right begin with keepInside(), since the text can be set
 * without the offsets, and erasing from an offset past the end would throw. Deletion works through
 * the selection: where there is none, one character is selected first, and eraseSelection()
 * removes it and leaves caret and anchor together.
 */
#include "platform/ui/InputField.h"

#include <algorithm>

namespace velmora {

namespace {

// In UTF-8 a byte of the form 10xxxxxx continues a character, so an offset is a boundary when its
// byte is not one of these.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characters(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return !continuation(c); }));
}

bool wordCharacter(char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; }

// The length in bytes of the valid UTF-8 character at the start of `text`; 0 when its bytes
// are none (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut off).
std::size_t validCharacter(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
    // range tests below.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80;  // the second byte's range, narrower where overlong forms or surrogates lie
    unsigned high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test must come first, as byte(1) may not exist in a cut-off character.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!continuation(text[i])) return 0;
    }
    return length;
}

}  // namespace

// Clamps both offsets to the text and moves one that lies inside a character back to its start: in
// "é" (two bytes) offset 1 becomes 0.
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

void InputField::eraseSelection() {
    const std::size_t from = selectionStart();
    text.erase(from, selectionEnd() - from);
    caret = anchor = from;
}

void InputField::insert(std::string_view typed) {
    keepInside();
    missing = false;
    // Erased before the room is counted, so replaced text frees its share: with a limit of 5 and
    // "ell" selected in "hello", 2 characters remain and 3 may come in.
    eraseSelection();
    // A paste may be anything: what is not UTF-8 is left out, so that the limit counts
    // what is shown, and the field's bytes stay bounded however many there are.
    std::size_t room = characterLimit > 0 ? static_cast<std::size_t>(characterLimit) -
                                                std::min<std::size_t>(characterLimit, characters(text))
                                          : std::string::npos;
    // The inner min keeps this unsigned subtraction from wrapping when the text is already longer
    // than kMostBytes; the result is then 0.
    std::size_t bytes = kMostBytes - std::min(kMostBytes, text.size());
    std::string accepted;
    for (std::size_t at = 0; at < typed.size() && room > 0;) {
        if (typed[at] == '\r' || typed[at] == '\n') {
            // Each line break (LF, CR LF, CR): a line feed, or a blank in one line.
            at += typed.compare(at, 2, "\r\n") == 0 ? 2 : 1;
            if (bytes == 0) break;
            accepted += multiline ? '\n' : ' ';
            --bytes;
        } else if (const std::size_t length = validCharacter(typed.substr(at)); length == 0) {
            // A bad byte is skipped alone and uses up neither room nor bytes; the search goes on
            // at the next byte.
            ++at;
            continue;
        } else {
            if (length > bytes) break;
            accepted.append(typed.substr(at, length));
            at += length;
            bytes -= length;
        }
        --room;
    }
    text.insert(caret, accepted);
    caret = anchor = caret + accepted.size();
}

void InputField::backspace() {
    keepInside();
    missing = false;
    // Selecting the previous character lets eraseSelection() remove all its bytes. At offset 0 the
    // anchor equals the caret and nothing is erased.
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
    // Being const, this cannot call keepInside(), so it clamps here; substr would throw on a start
    // past the end.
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
    if (hasSelection() && !extend && !byWord) return moveTo(selectionStart(), false);
    std::size_t at = previousCharacter(caret);
    // The first loop crosses blanks, the second the word before them. In "ab cd" with the caret at
    // 3, the step left gives 2, the blank leads to 1, and the word's start is 0.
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
    caret = text.size();
}

void InputField::focusAtEnd() { caret = anchor = text.size(); }

void InputField::describe(TypeBuilder<InputField>& t) {
    t.field("text", &InputField::text)
        .field("placeholder", &InputField::placeholder)
        .field("characterLimit", &InputField::characterLimit)
        .field("multiline", &InputField::multiline)
        .field("keyboard", &InputField::keyboard);
}

}  // namespace velmora
