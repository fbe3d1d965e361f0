/*
 * Builds the dashboard page, its SVG chart and the login form as plain strings, without I/O or
 * shared state. renderDashboard takes figures that its caller has already read, hands the daily
 * finds to findsChart and puts the returned SVG in front of the tables. Days and times are written
 * in UTC, because the chart pairs its own day names with the rows' day texts by exact comparison.
 * Status and headers are left to the caller.
 */
#include "server/stats/Dashboard.h"

#include <algorithm>
#include <map>
#include <set>

#include "contact/enquiry/Enquiry.h"

namespace velmora {

namespace {

constexpr const char* kPalette[] = {"#1f3a5f", "#e09b2d", "#3a8f5c", "#b8432f",
                                    "#6a4c93", "#2f8fb8", "#8f6a3a", "#d15b9c"};

// The format has to equal the day text in the DayCount rows, or findsChart would find no row for a
// day and draw zero. gmtime_r fills a local struct, so requests running at once do not share a
// buffer.
std::string dayOf(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

std::string timeOf(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

const char* const kStyle = R"(
body { font-family: sans-serif; margin: 2em; color: #1f3a5f; background: #fbf7ef; }
h1 { font-size: 1.6em; } h2 { font-size: 1.2em; margin-top: 1.6em; }
table { border-collapse: collapse; } td, th { padding: 0.3em 1em; border-bottom: 1px solid #ddd; text-align: left; }
td.n { text-align: right; } .error { color: #b8432f; } svg { background: #fff; max-width: 100%; height: auto; }
)";

// Both pages' head and title; the viewport lets a phone lay them out at its own width.
std::string pageStart() {
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Velmora statistics</title><style>" +
           std::string(kStyle) + "</style></head><body><h1>Velmora statistics</h1>";
}

}  // namespace

// Sums the rows by target and day, takes the highest sum as the top of the scale, then draws axis,
// day labels and one line with a legend entry per target. `days` must be at least 1, as the axis
// ends at the last day's index.
std::string findsChart(const std::vector<DayCount>& finds, int days, std::time_t now) {
    // The margins leave a plot of 530 by 240 units (760 - 50 - 180 and 300 - 20 - 40); the wide
    // right one holds the legend.
    constexpr int width = 760, height = 300, left = 50, right = 180, top = 20, bottom = 40;
    std::vector<std::string> dayNames;
    // Oldest day first, so an index in dayNames is also the position on the x axis. UTC has no
    // clock changes, so steps of 86400 seconds give each calendar day once.
    for (int i = days - 1; i >= 0; --i) dayNames.push_back(dayOf(now - static_cast<std::time_t>(i) * 86400));
    std::map<std::string, std::map<std::string, std::int64_t>> perTarget;  // target -> day -> finds
    // Starting at 1 keeps y() from dividing by zero when there are no finds.
    std::int64_t most = 1;
    for (const DayCount& row : finds) {
        perTarget[row.target][row.day] += row.finds;
        most = std::max(most, perTarget[row.target][row.day]);
    }
    const double plotWidth = width - left - right, plotHeight = height - top - bottom;
    // With 14 days, index 0 lands on 50 and index 13 on 580. The max() keeps a chart of a single
    // day from dividing by zero.
    const auto x = [&](std::size_t i) { return left + plotWidth * static_cast<double>(i) / std::max(1, days - 1); };
    // SVG's y grows downwards, so the share is turned round: with most = 20, 20 finds give y = 20,
    // 5 finds give 200 and none gives 260, the base line.
    const auto y = [&](std::int64_t n) {
        return top + plotHeight * (1.0 - static_cast<double>(n) / static_cast<double>(most));
    };
    // Adding a half before the cut rounds to the nearest whole number; this holds for coordinates
    // that are not negative, as here.
    const auto number = [](double v) { return std::to_string(static_cast<long long>(v + 0.5)); };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" role=\"img\" aria-label=\"Finds per target per day\">";
    svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(y(0)) + "\" x2=\"" + number(x(dayNames.size() - 1)) +
           "\" y2=\"" + number(y(0)) + "\" stroke=\"#999\"/>";
    svg += "<text x=\"" + number(left - 8) + "\" y=\"" + number(y(most) + 4) +
           "\" text-anchor=\"end\" font-size=\"11\">" + std::to_string(most) + "</text>";
    svg += "<text x=\"" + number(left - 8) + "\" y=\"" + number(y(0) + 4) +
           "\" text-anchor=\"end\" font-size=\"11\">0</text>";
    // Every second day is labelled, which leaves the texts room; substr(5) drops the year and its
    // dash, leaving MM-DD.
    for (std::size_t i = 0; i < dayNames.size(); i += 2) {
        svg += "<text x=\"" + number(x(i)) + "\" y=\"" + number(height - bottom + 18) +
               "\" text-anchor=\"middle\" font-size=\"10\">" + dayNames[i].substr(5) + "</text>";
    }
    // Serves as colour index and legend row at once. The map yields targets in name order, so a
    // target's colour can change when another one joins; the ninth line takes the first colour
    // again.
    std::size_t line = 0;
    for (const auto& [target, byDay] : perTarget) {
        const std::string colour = kPalette[line % std::size(kPalette)];
        std::string points;
        for (std::size_t i = 0; i < dayNames.size(); ++i) {
            // The rows need not cover every day, so a day without one is drawn as zero and the
            // line drops to the base instead of bridging the gap.
            const auto it = byDay.find(dayNames[i]);
            points += number(x(i)) + "," + number(y(it == byDay.end() ? 0 : it->second)) + " ";
        }
        svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" + colour + "\" points=\"" + points + "\"/>";
        const double legendY = top + 16.0 * static_cast<double>(line);
        svg += "<rect x=\"" + number(width - right + 16) + "\" y=\"" + number(legendY) +
               "\" width=\"10\" height=\"10\" fill=\"" + colour + "\"/><text x=\"" + number(width - right + 32) +
               "\" y=\"" + number(legendY + 9) + "\" font-size=\"11\">" + escapeHtml(target) + "</text>";
        ++line;
    }
    if (perTarget.empty()) {
        svg += "<text x=\"" + number(left + plotWidth / 2) + "\" y=\"" + number(top + plotHeight / 2) +
               "\" text-anchor=\"middle\" font-size=\"13\">No finds in these days</text>";
    }
    return svg + "</svg>";
}

// Only target names and the last error are free text here and go through escapeHtml; the rest are
// numbers, formatted times and fixed markup.
std::string renderDashboard(const DashboardData& data) {
    std::string html = pageStart();
    html += "<h2>Finds per target, last " + std::to_string(kDashboardDays) + " days</h2>";
    html += findsChart(data.finds, kDashboardDays, data.now);

    html += "<h2>Most found targets</h2>";
    if (data.top.empty()) {
        html += "<p>No target has been found yet.</p>";
    } else {
        html += "<table><tr><th>Target</th><th>Finds</th></tr>";
        for (const TargetCount& t : data.top) {
            html +=
                "<tr><td>" + escapeHtml(t.target) + "</td><td class=\"n\">" + std::to_string(t.finds) + "</td></tr>";
        }
        html += "</table>";
    }

    const OutboxState& o = data.outbox;
    html += "<h2>Enquiry outbox</h2><table>";
    html += "<tr><td>Waiting to be sent</td><td class=\"n\" id=\"waiting\">" + std::to_string(o.waiting) + "</td></tr>";
    // This is a part of the waiting count above, not a further group, so the rows must not be
    // added up.
    html += "<tr><td>Of those, tried and failed</td><td class=\"n\" id=\"retrying\">" + std::to_string(o.retrying) +
            "</td></tr>";
    html += "<tr><td>Sent</td><td class=\"n\" id=\"sent\">" + std::to_string(o.sent) + "</td></tr>";
    html += "<tr><td>Refused by the mail server</td><td class=\"n\" id=\"refused\">" + std::to_string(o.refused) +
            "</td></tr>";
    // Unset when no enquiry is waiting; the row is then left out.
    if (o.oldestWaitingSince) {
        html += "<tr><td>Oldest waiting since</td><td>" + timeOf(static_cast<std::time_t>(*o.oldestWaitingSince)) +
                "</td></tr>";
    }
    html += "</table>";
    if (!o.lastError.empty()) html += "<p class=\"error\">Last failure: " + escapeHtml(o.lastError) + "</p>";
    return html + "<p>As of " + timeOf(data.now) +
           ".</p><form method=\"post\" action=\"/stats/logout\"><button type=\"submit\">Log out</button></form>"
           "</body></html>\n";
}

// `refused` adds one line and the offered token is not echoed. The field name "token" and the
// form's address must stay in step with DashboardPage::login, which reads that field.
std::string renderLogin(bool refused) {
    std::string html = pageStart();
    if (refused) html += "<p class=\"error\">That token is not the dashboard's.</p>";
    html +=
        "<form method=\"post\" action=\"/stats/login\"><label>Token <input type=\"password\" name=\"token\" "
        "autocomplete=\"current-password\"></label> <button type=\"submit\">Open</button></form></body></html>\n";
    return html;
}

}  // namespace velmora
