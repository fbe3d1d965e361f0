/*
 * Drives a log through a clock and a line sink the test owns, so a minute passes without waiting.
 * Each written line lands in a vector, and moving the clock variable decides whether a repeat is
 * held back or reported with its count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/ServerLog.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::MatchesRegex;

// An outage repeats its failure at every poll: the log says it once a minute, with the count.
TEST(ServerLog, ALineRepeatedWithinAMinuteIsWrittenOnceWithItsCountAfter) {
    std::vector<std::string> lines;
    ServerLog::Clock::time_point now{};
    ServerLog log([&](const std::string& line) { lines.push_back(line); }, [&] { return now; });

    // The 59 writes fall at seconds 0 to 58: the first is written, the other 58 are only counted.
    for (int second = 0; second < 59; ++second, now += std::chrono::seconds(1)) {
        log.write("the outbox cannot be read: the database cannot be reached");
        if (second == 10) log.write("enquiry 7 sent");
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], MatchesRegex("20[0-9-]+T[0-9:.]+Z velmora-server: the outbox cannot be read: .*"));
    EXPECT_THAT(lines[1], EndsWith("velmora-server: enquiry 7 sent"));

    // The clock goes from 59 to 61 seconds, past the minute, so the count comes out before the new
    // line.
    now += std::chrono::seconds(2);
    log.write("the outbox cannot be read: the database cannot be reached");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_THAT(lines[2], EndsWith("the database cannot be reached (58 times more in the minute before)"));
    EXPECT_THAT(lines[3], EndsWith("velmora-server: the outbox cannot be read: the database cannot be reached"));

    log.write("the outbox cannot be read: the database cannot be reached");
    log.flush();
    EXPECT_THAT(lines.back(), EndsWith("(1 time more in the minute before)"));
}
