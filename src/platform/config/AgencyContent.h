#pragma once
// The agency's own facts (content/agency.toml): its name and address, the team, the printed
// targets' titles and the link addresses. They load with the settings, so scenes read them
// as {"setting": "team.torvin.role"} and `--set` reaches them too.
#include <string>

#include "platform/config/Settings.h"

namespace velmora {

// [agency], [team.*] and [targets.*] hold texts the content's authors add freely.
void declareAgencyContent(SettingsSchema& schema);

[[nodiscard]] std::string agencyContentFile(const std::string& dataDir);

// The title visitors see for a printed target; its scene name when the content has none.
[[nodiscard]] std::string targetTitle(const Settings& settings, const std::string& targetName);

}  // namespace velmora
