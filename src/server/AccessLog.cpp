/*
 * Writes one JSON object per request to standard output, to a file opened for appending, or
 * nowhere when the name is empty. write() and reopen() share a mutex, so a line goes whole into
 * either the old file or the new one.
 */
#include "server/AccessLog.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"

namespace velmora {

std::string utcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

AccessLog::AccessLog(const std::string& where) : where_(where) {
    if (where == "-") {
        out_ = &std::cout;
    } else if (!where.empty()) {
        file_ = std::make_unique<std::ofstream>(where, std::ios::app);
        if (!*file_) throw Error("the access log " + where + " cannot be written");
        out_ = file_.get();
    }
}

void AccessLog::reopen() {
    if (!file_) return;
    // Opened before the swap: if this fails, the error leaves the current file in use.
    auto reopened = std::make_unique<std::ofstream>(where_, std::ios::app);
    if (!*reopened) throw Error("the access log " + where_ + " cannot be written");
    std::lock_guard lock(mutex_);
    // The assignment closes the old file, so `out_` must be repointed under the same lock.
    file_ = std::move(reopened);
    out_ = file_.get();
}

void AccessLog::write(const HttpRequest& request, const HttpResponse& response, const std::string& client, double ms) {
    if (out_ == nullptr) return;
    const std::uint64_t bytes = response.bodyBytes();
    const nlohmann::json line = {
        {"time", utcTimestamp()},
        {"client", client},
        {"method", request.method},
        {"path", request.path},
        {"status", response.status},
        {"bytes", bytes},
        {"ms", std::round(ms * 1000.0) / 1000.0},
        {"agent", request.header("User-Agent")},
    };
    // Invalid UTF-8 from a request is replaced instead of making dump() throw. The text is built
    // before locking, which keeps the lock short.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    *out_ << text << std::flush;
}

}  // namespace velmora
