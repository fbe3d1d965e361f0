/*
 * Judges what the visitor typed and builds the mail from it, in two independent steps.
 * enquiryVerdict reduces the fields to three states and uses them as an index into a fixed table,
 * so the wording, the send flag and the outlined fields come from one row. enquiryMail does not
 * consult the verdict: it escapes the text for the HTML body and applies the stricter
 * isBareAddress before using the address as Reply-To. The functions keep no state between calls.
 */
#include "contact/enquiry/Enquiry.h"

#include <algorithm>
#include <string_view>

namespace velmora {

namespace {

// The order is part of the table lookup: each value times four is the first row of its block in
// verdicts, so Valid starts at row 0, Invalid at 4 and Empty at 8.
enum class Address { Valid, Invalid, Empty };

// Looks only for the presence of both characters, wherever they stand: "a.b@c" is Valid here,
// though isBareAddress turns it down because its domain has no dot.
Address addressState(const std::string& email) {
    if (email.empty()) return Address::Empty;
    const bool valid = email.find('@') != std::string::npos && email.find('.') != std::string::npos;
    return valid ? Address::Valid : Address::Invalid;
}

// The status line for every combination of the three fields, in the order address (valid,
// not valid, empty), name (filled, empty), message (filled, empty). The wording and
// capitals are the company's own and differ between rows on purpose.
constexpr EnquiryVerdict verdicts[] = {
    {"<color=#008000ff>Thanks for the message!</color>", true, {}},
    {"<color=#008000ff>Thanks for the message!</color>", true, {}},
    {"<color=#ff0000ff>Name is missing!</color>", false, {.name = true}},
    {"<color=#ff0000ff>Name is Missing! Message is missing!</color>", false, {.name = true, .message = true}},
    {"<color=#ff0000ff>Valid Email is missing!</color>", false, {.email = true}},
    {"<color=#ff0000ff>Valid Email is missing!</color>", false, {.email = true}},
    {"<color=#ff0000ff>Valid Email is missing! Name is Missing!</color>", false, {.name = true, .email = true}},
    {"<color=#ff0000ff>Valid Email is missing! Name is Missing! Message is missing!</color>",
     false,
     {true, true, true}},
    {"<color=#ff0000ff>Valid Email is missing!</color>", false, {.email = true}},
    {"<color=#ff0000ff>Email is missing! Message is missing!</color>", false, {.email = true, .message = true}},
    {"<color=#ff0000ff>Email is missing! Name is Missing!</color>", false, {.name = true, .email = true}},
    {"<color=#ff0000ff>Email is missing! Name is Missing! Message is missing!</color>", false, {true, true, true}},
};

// A message's line breaks (LF, CR LF or CR) become HTML line breaks; run after escaping,
// so the inserted markup is the only markup.
std::string withLineBreaks(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '\r' || html[i] == '\n') {
            // Steps over the LF of a CR LF pair, so a Windows line end gives one break and not
            // two. The length test comes first because a CR may be the last character.
            if (html[i] == '\r' && i + 1 < html.size() && html[i + 1] == '\n') ++i;
            out += "<br />";
        } else {
            out += html[i];
        }
    }
    return out;
}

}  // namespace

// Reads the source once and appends to a separate string, so the ampersand that begins each entity
// is not escaped again. Other bytes, including those of UTF-8 characters, pass through unchanged.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Address times 4, plus 2 for an empty name, plus 1 for an empty message. A valid address with no
// name and a filled message gives 0 + 2 + 0 = row 2, "Name is missing!"; three empty fields give 8
// + 2 + 1 = 11, the last row. The reference points into the constant table, so it outlives the
// enquiry.
const EnquiryVerdict& enquiryVerdict(const Enquiry& enquiry) {
    const auto row = 4 * static_cast<int>(addressState(enquiry.email)) + 2 * static_cast<int>(enquiry.name.empty()) +
                     static_cast<int>(enquiry.message.empty());
    return verdicts[row];
}

std::string plainStatus(const EnquiryVerdict& verdict) {
    std::string text = verdict.status;
    // The text lies between the end of the opening tag and the last closing tag, so every status
    // must have both. For the row "Name is missing!" open is 16 and close is 33, which leaves 33 -
    // 16 - 1 = 16 characters.
    const auto open = text.find('>');
    const auto close = text.rfind("</color>");
    return text.substr(open + 1, close - open - 1);
}

bool isBareAddress(const std::string& text) {
    const auto at = text.find('@');
    // Turns down over-long text, an empty local part, and anything but exactly one at sign.
    if (text.size() > 254 || at == 0 || at == std::string::npos || text.find('@', at + 1) != std::string::npos) {
        return false;
    }
    // Takes an unsigned char so that bytes of non-ASCII characters compare as 128 and above and
    // fail the range. Spaces, line breaks and other control characters fail it too, which keeps
    // the value on one header line.
    const auto isAllowed = [](unsigned char c) {
        return c > 32 && c < 127 &&
               std::string_view("()<>[]:;,\\\"").find(static_cast<char>(c)) == std::string_view::npos;
    };
    const std::string_view domain = std::string_view(text).substr(at + 1);
    const auto dot = domain.rfind('.');
    return std::all_of(text.begin(), text.end(), isAllowed) && dot != std::string_view::npos && dot > 0 &&
           dot + 1 < domain.size() && !domain.starts_with('.') && domain.find("..") == std::string_view::npos;
}

MailMessage enquiryMail(const Enquiry& enquiry, const std::string& sender, const std::string& mailbox) {
    MailMessage mail;
    mail.from = sender;
    mail.to = mailbox;
    // An address that passes the form's looser check but not this one leaves replyTo unset; the
    // enquiry is still built, and the body shows the address as typed.
    if (isBareAddress(enquiry.email)) mail.replyTo = enquiry.email;
    mail.subject = "BUSINESS ENQUIRY (via Velmora Design app)";
    mail.htmlBody = "Name: " + escapeHtml(enquiry.name) + "<br />Email: " + escapeHtml(enquiry.email) +
                    "<br />Message: " + withLineBreaks(escapeHtml(enquiry.message));
    // These carry the raw text, without the entities and line break markup of the body.
    mail.formFields = {{"name", enquiry.name}, {"email", enquiry.email}, {"message", enquiry.message}};
    return mail;
}

}  // namespace velmora
