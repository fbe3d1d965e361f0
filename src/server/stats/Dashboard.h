#pragma once
// The statistics dashboard as one HTML page: finds per target per day as a server-drawn
// SVG chart, the most found targets, and the enquiry outbox's state. Every text that came
// from outside is escaped.
#include <ctime>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace velmora {

constexpr int kDashboardDays = 14;

struct DashboardData {
    OutboxState outbox;
    std::vector<DayCount> finds;  // the last kDashboardDays days
    std::vector<TargetCount> top;
    std::time_t now = 0;
};

std::string renderDashboard(const DashboardData& data);

// The chart alone: one line per target over the `days` days up to `now`'s day.
std::string findsChart(const std::vector<DayCount>& finds, int days, std::time_t now);

// The login form shown to a browser without the token (`refused`: a wrong one was given).
std::string renderLogin(bool refused);

}  // namespace velmora
