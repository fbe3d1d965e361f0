/*
 * Declares the server's setting keys with their help texts and turns raw values into checked ones.
 * Declaring a key here sets no range: positiveSetting() and parseListenAddress() test values when
 * they are read and throw an Error that quotes the key or the text. listSetting() is lenient
 * instead and drops empty items.
 */
#include "server/ServerSettings.h"

#include "platform/core/Error.h"

namespace velmora {

// A key's kind here must match how it is read: listSetting() reads its key as text and
// positiveSetting() as an integer, so comma-separated lists are declared as text.
void declareServerSettings(SettingsSchema& schema) {
    schema.text("server.listen", "address and port the server listens on (HOST:PORT; port 0 picks a free one)");
    schema.text("server.content", "folder whose files are served (web build, news, gallery)");
    schema.integer("server.threads", "requests handled at the same time");
    schema.text("server.access_log", "where the access log goes: - for standard output, a file, or empty for none");
    schema.text("server.trusted_proxies",
                "addresses of reverse proxies whose X-Forwarded-For names the client (comma-separated)");
    schema.integer("server.header_timeout_seconds", "seconds a request's headers may take to arrive");
    schema.integer("server.body_timeout_seconds", "seconds a request's body may take to arrive");
    schema.integer("server.connections_per_address", "connections one client address may hold at once");
    schema.integer("server.max_connections", "connections held in all; past it the longest idle one is closed");
    schema.integer("server.ready_min_free_mb", "free disk space below which /readyz says unready");
    schema.integer("outbox.ready_max_wait_seconds", "an enquiry waiting longer than this makes /readyz unready");
    schema.integer("hosting.max_age_seconds", "seconds clients may reuse a served file without asking again");
    schema.text("database.url", "where the outbox and the statistics live: sqlite:PATH or postgresql://...");
    schema.integer("database.pool_size", "PostgreSQL connections one server holds at most");
    schema.text("enquiry.allowed_origins", "origins of other sites' pages allowed to post enquiries (comma-separated)");
    schema.integer("enquiry.rate_limit", "enquiries one client address may send within the window");
    schema.integer("enquiry.rate_window_seconds", "the window of the rate limit, in seconds");
    schema.integer("outbox.retry_first_seconds", "wait before the first retry of a failed send");
    schema.integer("outbox.retry_max_seconds", "longest wait between retries");
    schema.integer("outbox.lease_seconds",
                   "how long a server holds an enquiry it is sending (beyond the mail timeout)");
    schema.text("stats.token_env", "environment variable holding the dashboard's token");
    schema.optionalText("stats.token_file", "file holding the dashboard's token (wins over token_env)");
    schema.integer("stats.batches_per_minute", "statistics batches one client address may post a minute");
    schema.integer("stats.all_batches_per_minute", "statistics batches all clients together may post a minute");
    schema.integer("stats.names_per_day", "event names counted apart per day; further ones count as (other)");
    schema.integer("outbox.keep_sent_days", "days a sent enquiry is kept before it is deleted");
    schema.integer("stats.keep_days", "days the statistics of a day are kept");
    schema.integer("outbox.poll_seconds", "how often the outbox is looked at when nothing new arrived");
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.") || host.starts_with("::ffff:127.");
}

// The range is tested on the value as read, before the cast, so a huge number is refused rather
// than cut down to some valid-looking int. 0 is refused too, so this does not suit a setting where
// 0 has a meaning.
int positiveSetting(const Settings& settings, std::string_view key) {
    const auto value = settings.integer(key);
    if (value < 1 || value > 1'000'000) throw Error("setting " + std::string(key) + " must be from 1 to 1000000");
    return static_cast<int>(value);
}

ListenAddress parseListenAddress(const std::string& text) {
    // The last colon splits host from port, because an IPv6 host has colons of its own:
    // "[::1]:8080" gives "[::1]" and "8080".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) throw Error("listen address " + text + " must be HOST:PORT");
    ListenAddress address;
    address.host = text.substr(0, colon);
    // The brackets only keep the address apart from the port; the host is stored without them, as
    // "::1".
    if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']') {
        address.host = address.host.substr(1, address.host.size() - 2);
    }
    // ":8080" leaves the host empty, which becomes the IPv4 wildcard address.
    if (address.host.empty()) address.host = "0.0.0.0";
    const std::string port = text.substr(colon + 1);
    std::size_t used = 0;
    try {
        address.port = std::stoi(port, &used);
    } catch (const std::exception&) {
        // stoi throws on text without a leading number and on one too large for int; with `used`
        // at 0 both end in the same Error below.
        used = 0;
    }
    // stoi stops at the first character that is no digit, so "80x" yields 80 with `used` 2 against
    // a size of 3, and is refused.
    if (port.empty() || used != port.size() || address.port < 0 || address.port > 65535) {
        throw Error("listen address " + text + " has no port number from 0 to 65535");
    }
    return address;
}

std::vector<std::string> listSetting(const Settings& settings, std::string_view key) {
    std::vector<std::string> items;
    const std::string& text = settings.text(key);
    std::size_t at = 0;
    // `<=` lets the piece after a trailing comma, or an empty text, run through once as an empty
    // item. For "a, ,b" the pieces are "a", " " and "b", and the list is "a", "b".
    while (at <= text.size()) {
        const auto end = std::min(text.find(',', at), text.size());
        std::string item = text.substr(at, end - at);
        // For a blank item the search finds nothing and returns npos, so this erase empties it;
        // the next one then gets npos + 1, which is 0, and has nothing left to erase.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) items.push_back(std::move(item));
        at = end + 1;
    }
    return items;
}

}  // namespace velmora
