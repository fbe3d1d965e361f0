#pragma once
// The structured access log: one JSON object a line per answered request (time, client,
// method, path without its query, status, bytes, duration). Queries stay out because
// they may carry what is nobody's business in a log.
#include <fstream>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "server/http/HttpMessage.h"

namespace velmora {

class AccessLog {
public:
    // "-": standard output; a file name: appended to; empty: nothing is written.
    explicit AccessLog(const std::string& where);

    [[nodiscard]] bool enabled() const { return out_ != nullptr; }
    // A log file is opened again by its name (after a rotation moved it away); lines being
    // written finish in the old one.
    void reopen();
    // `ms`: from the request's headers read to its answer gone out.
    void write(const HttpRequest& request, const HttpResponse& response, const std::string& client, double ms);

private:
    std::string where_;
    std::ostream* out_ = nullptr;
    std::unique_ptr<std::ofstream> file_;
    std::mutex mutex_;
};

// Now as "2027-01-05T02:31:39.123Z", the stamp of every line the server writes.
std::string utcTimestamp();

}  // namespace velmora
