#include "server/AccessLog.h"

#include <cmath>
#include <ctime>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// Each request runs on one thread from its headers to its log line.
thread_local std::chrono::steady_clock::time_point requestStart;

std::string isoTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

}  // namespace

AccessLog::AccessLog(const std::string& where) {
    if (where == "-") {
        out_ = &std::cout;
    } else if (!where.empty()) {
        file_ = std::make_unique<std::ofstream>(where, std::ios::app);
        if (!*file_) throw Error("the access log " + where + " cannot be written");
        out_ = file_.get();
    }
}

void AccessLog::requestStarted() { requestStart = std::chrono::steady_clock::now(); }

void AccessLog::write(const httplib::Request& request, const httplib::Response& response, const std::string& client) {
    if (out_ == nullptr) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
    const std::size_t bytes = response.body.empty() ? response.content_length_ : response.body.size();
    const nlohmann::json line = {
        {"time", isoTimeNow()},
        {"client", client},
        {"method", request.method},
        {"path", request.path},
        {"status", response.status},
        {"bytes", bytes},
        {"ms", std::round(ms * 1000.0) / 1000.0},
        {"agent", request.get_header_value("User-Agent")},
    };
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    *out_ << text << std::flush;
}

}  // namespace velmora
