#pragma once
// The structured access log: one JSON object a line per answered request (time, client,
// method, path without its query, status, bytes, duration). Queries stay out because
// they may carry what is nobody's business in a log.
#include <chrono>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

namespace velmora {

class AccessLog {
public:
    // "-": standard output; a file name: appended to; empty: nothing is written.
    explicit AccessLog(const std::string& where);

    // The clock of one request starts when its headers have been read.
    static void requestStarted();
    void write(const httplib::Request& request, const httplib::Response& response, const std::string& client);

private:
    std::ostream* out_ = nullptr;
    std::unique_ptr<std::ofstream> file_;
    std::mutex mutex_;
};

}  // namespace velmora
