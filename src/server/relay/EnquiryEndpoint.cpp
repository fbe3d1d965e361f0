/*
 * Takes an enquiry posted as JSON through a row of checks, stores it and answers in JSON. handle
 * goes from size and origin to parsing, field lengths, the form's own verdict and the key, and
 * returns at the first check that fails. The rate limiter comes after all of these, so a post
 * refused earlier uses up none of the client's allowance. Only when the store has taken the
 * enquiry is the stored_ callback run and 202 answered.
 */
#include "server/relay/EnquiryEndpoint.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

// dump() throws on text that is not valid UTF-8, so an answer must not quote a field that failed
// that check; the refusals name the field instead.
void answer(HttpResponse& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.setContent(body.dump() + "\n", "application/json");
}

void refuse(HttpResponse& response, int status, const std::string& why) { answer(response, status, {{"error", why}}); }

// Characters of a UTF-8 text, or nothing when it is not well-formed UTF-8.
std::optional<std::size_t> characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length of the sequence: 0xC3 starts one of two
        // bytes, so "é" (C3 A9) counts as one character. A byte that cannot start a sequence, such
        // as a lone 0xA9, gives 0 and the text is refused.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xe  ? 3
                                   : (lead >> 3) == 0x1e ? 4
                                                         : 0;
        // The length is compared with what is left before the following bytes are read, so a
        // sequence cut off at the end is refused without reading past it.
        if (length == 0 || i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return std::nullopt;
        }
        i += length;
    }
    return count;
}

// Empty (none sent) or 16-64 characters a Message-ID can carry as they are.
bool isEnquiryKey(const std::string& key) {
    // The cast matters: isalnum is undefined for negative values, which a plain char above 0x7F
    // can have.
    return key.empty() || (key.size() >= 16 && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                           }));
}

}  // namespace

// The fields are tried in the order of the table and the first problem is returned. Limits count
// characters: a name of 100 "é" is 200 bytes and passes. The table refers to the enquiry's own
// strings and copies none.
std::optional<std::string> fieldProblem(const Enquiry& enquiry) {
    const struct {
        const char* field;
        const std::string& text;
        std::size_t limit;
    } fields[] = {
        {"name", enquiry.name, kMaxNameCharacters},
        {"email", enquiry.email, kMaxEmailCharacters},
        {"message", enquiry.message, kMaxMessageCharacters},
    };
    for (const auto& f : fields) {
        const auto count = characters(f.text);
        if (!count) return std::string(f.field) + " is not UTF-8 text";
        if (*count > f.limit) {
            return std::string(f.field) + " is longer than " + std::to_string(f.limit) + " characters";
        }
    }
    return std::nullopt;
}

// The limiter reads options_, the member, because the parameter has been moved from by then; this
// relies on options_ being declared before limiter_ in the class.
EnquiryEndpoint::EnquiryEndpoint(Store& store, EnquiryEndpointOptions options, ClientOf clientOf,
                                 std::function<void()> stored, std::function<void(std::string_view)> log)
    : store_(store),
      options_(std::move(options)),
      clientOf_(std::move(clientOf)),
      stored_(std::move(stored)),
      log_(std::move(log)),
      limiter_(options_.rateLimit, options_.rateWindow) {}

void EnquiryEndpoint::handle(const HttpRequest& request, HttpResponse& response) {
    if (request.body.size() > kMaxEnquiryBodyBytes) {
        return refuse(response, 413, "the enquiry is larger than " + std::to_string(kMaxEnquiryBodyBytes) + " bytes");
    }
    if (!fromAllowedOrigin(request, options_.allowedOrigins))
        return refuse(response, 403, "enquiries from this page's origin are not taken");

    Enquiry enquiry;
    // Bad JSON, a body that is no object, a missing field and a field that is not a string all
    // throw types derived from json::exception, so one handler answers them all with 400.
    try {
        const auto body = nlohmann::json::parse(request.body);
        enquiry = {body.at("name").get<std::string>(), body.at("email").get<std::string>(),
                   body.at("message").get<std::string>()};
    } catch (const nlohmann::json::exception&) {
        return refuse(response, 400, "the body must be a JSON object with the texts name, email and message");
    }
    // Stored as C text a NUL would cut the field short, so it is refused like bad JSON.
    for (const std::string* text : {&enquiry.name, &enquiry.email, &enquiry.message}) {
        if (text->find('\0') != std::string::npos) return refuse(response, 400, "a field holds a NUL character");
    }
    if (const auto problem = fieldProblem(enquiry)) return refuse(response, 422, *problem);
    const EnquiryVerdict& verdict = enquiryVerdict(enquiry);
    if (!verdict.send) return answer(response, 422, {{"error", plainStatus(verdict)}, {"status", verdict.status}});

    // A repeat of a post whose answer was lost: the same key, the first answer.
    const std::string key = request.header("Idempotency-Key");
    if (!isEnquiryKey(key)) {
        return refuse(response, 400, "an Idempotency-Key is 16 to 64 letters, digits, '-' or '_'");
    }
    // This runs before the store sees the key, so a repeat with the same key also counts against
    // the limit. At the default of 5 in 600 s, a sixth post inside the window gets 429.
    const auto allowed = limiter_.take(clientOf_(request));
    if (!allowed.allowed) {
        response.setHeader("Retry-After", std::to_string(allowed.retryAfterSeconds));
        return refuse(response, 429, "too many enquiries from this address; please try again later");
    }
    std::int64_t id = 0;
    try {
        id = store_.addEnquiry(enquiry, clientOf_(request), key);
    } catch (const std::exception& e) {
        // The cause goes to the server's log only; the client gets a general text.
        log_(std::string("an enquiry could not be stored: ") + e.what());
        return refuse(response, 503, "the enquiry could not be stored; please try again later");
    }
    // Called after the store has returned: a worker woken earlier could find nothing and sleep
    // until its next poll.
    stored_();
    answer(response, 202, {{"status", "accepted"}, {"id", id}});
}

}  // namespace velmora
