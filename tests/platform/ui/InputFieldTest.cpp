// Editing an input field's text: the caret and the selection as byte offsets on character
// boundaries. A field is written with `|` for the caret and `^` for the selection's other
// end, when it has one.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/InputField.h"

using namespace velmora;

namespace {

void mark(InputField& field, std::string_view marked) {
    field.text.clear();
    field.caret = field.anchor = std::string::npos;
    for (char c : marked) {
        if (c == '|')
            field.caret = field.text.size();
        else if (c == '^')
            field.anchor = field.text.size();
        else
            field.text += c;
    }
    if (field.anchor == std::string::npos) field.anchor = field.caret;
}

std::string marked(const InputField& field) {
    std::string out;
    for (std::size_t i = 0; i <= field.text.size(); ++i) {
        if (i == field.anchor && field.anchor != field.caret) out += '^';
        if (i == field.caret) out += '|';
        if (i < field.text.size()) out += field.text[i];
    }
    return out;
}

struct Edit {
    const char* before;
    std::function<void(InputField&)> edit;
    const char* after;
    bool multiline = false;
    int limit = 0;
};

}  // namespace

TEST(InputFieldEditing, KeysAndTypingEditAroundTheCaretAndTheSelection) {
    const Edit edits[] = {
        {"Ada|", [](InputField& f) { f.insert("\xC3\xA9"); }, "Ada\xC3\xA9|"},
        {"A|da", [](InputField& f) { f.insert("l"); }, "Al|da"},
        {"A|da", [](InputField& f) { f.backspace(); }, "|da"},
        {"|ab", [](InputField& f) { f.backspace(); }, "|ab"},
        {"a\xC3\xA9|b", [](InputField& f) { f.backspace(); }, "a|b"},
        {"a|\xC3\xA9"
         "b",
         [](InputField& f) { f.deleteForward(); }, "a|b"},
        {"ab|", [](InputField& f) { f.deleteForward(); }, "ab|"},
        {"a^bc|", [](InputField& f) { f.backspace(); }, "a|"},
        {"a|bc^", [](InputField& f) { f.deleteForward(); }, "a|"},
        {"a^bc|", [](InputField& f) { f.insert("X"); }, "aX|"},
        // A paste of several lines: spaces in a single line, kept in a multi-line field.
        {"|", [](InputField& f) { f.insert("one\r\ntwo\nthree\r"); }, "one two three |"},
        {"|", [](InputField& f) { f.insert("one\r\ntwo\rthree"); }, "one\ntwo\nthree|", true},
        // The limit counts characters and cuts the insertion where it is reached.
        {"ab|", [](InputField& f) { f.insert("\xC3\xA9xy"); }, "ab\xC3\xA9|", false, 3},
        {"ab^c|", [](InputField& f) { f.insert("xyz"); }, "abx|", false, 3},
        // What is not UTF-8 counts for nothing and is left out: stray continuation bytes, an
        // overlong form, a surrogate, a character cut off.
        {"|", [](InputField& f) { f.insert("A" + std::string(100'000, '\x80') + "BCD"); }, "AB|", false, 2},
        {"|",
         [](InputField& f) {
             f.insert(
                 "a\xC0\xAF"
                 "b\xED\xA0\x80"
                 "c\xF4\x90\x80\x80"
                 "d\xE2\x82");
         },
         "abcd|"},
        {"|", [](InputField& f) { f.insert("\xF0\x9F\x98\x80\xE2\x82\xAC"); }, "\xF0\x9F\x98\x80\xE2\x82\xAC|"},
        {"ab|c", [](InputField& f) { f.moveLeft(false); }, "a|bc"},
        {"ab|c", [](InputField& f) { f.moveLeft(true); }, "a|b^c"},
        {"a|b^c",
         [](InputField& f) {
             f.moveRight(true);
             f.moveRight(true);
         },
         "ab^c|"},
        {"a^bc|", [](InputField& f) { f.moveLeft(false); }, "a|bc"},
        {"a^bc|", [](InputField& f) { f.moveRight(false); }, "abc|"},
        {"|ab", [](InputField& f) { f.moveLeft(false); }, "|ab"},
        {"one two| three", [](InputField& f) { f.moveLeft(false, true); }, "one |two three"},
        {"one |two three", [](InputField& f) { f.moveRight(false, true); }, "one two |three"},
        {"one two |three", [](InputField& f) { f.moveLeft(true, true); }, "one |two ^three"},
        {"ab|c", [](InputField& f) { f.selectAll(); }, "^abc|"},
        {"a^bc|", [](InputField& f) { EXPECT_EQ(f.cut(), "bc"); }, "a|"},
        {"ab|c", [](InputField& f) { EXPECT_EQ(f.cut(), ""); }, "ab|c"},
        {"a^b|c", [](InputField& f) { EXPECT_EQ(f.selectedText(), "b"); }, "a^b|c"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.before);
        InputField field;
        field.multiline = e.multiline;
        field.characterLimit = e.limit;
        mark(field, e.before);
        e.edit(field);
        EXPECT_EQ(marked(field), e.after);
    }
}

// A field without a limit still keeps no more than its bytes allow, a paste at a time.
TEST(InputFieldEditing, KeepsNoMoreThanItsBytesWithoutALimit) {
    InputField field;
    field.insert(std::string(InputField::kMostBytes - 1, 'a') + "\xC3\xA9");
    EXPECT_EQ(field.text.size(), InputField::kMostBytes - 1) << "a character that does not fit is left out whole";
    field.insert("b\nc");
    EXPECT_EQ(field.text.size(), InputField::kMostBytes);
    EXPECT_EQ(field.text.back(), 'b');
}

TEST(InputFieldEditing, TextSetFromOutsideBringsTheCaretBackInsideBeforeAnEdit) {
    InputField field;
    field.text = "ab";
    field.caret = field.anchor = 40;
    field.insert("c");
    EXPECT_EQ(marked(field), "abc|");

    field.text = "a\xC3\xA9";  // the caret in the middle of a character goes to its start
    field.caret = field.anchor = 2;
    field.insert("x");
    EXPECT_EQ(marked(field), "ax|\xC3\xA9");

    field.missing = true;  // an edit clears the outline
    field.backspace();
    EXPECT_FALSE(field.missing);
}
