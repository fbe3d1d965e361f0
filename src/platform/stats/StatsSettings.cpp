/*
 * Declares the collector address setting; an empty value passes its check, anything else goes to
 * the web address check.
 */
#include "platform/stats/StatsSettings.h"

namespace velmora {

void declareStatsSettings(SettingsSchema& schema) {
    schema.text("stats.collector_url", "address that usage-statistics events are posted to; empty: none are sent",
                [](const std::string& value) { return value.empty() ? std::string() : checks::webAddress(value); });
}

}  // namespace velmora
