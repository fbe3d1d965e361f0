/*
 * Opens three sections for the agency's texts and reads titles back: targetTitle for "lamp" looks
 * up targets.lamp.title and, when that is unset, gives "lamp" itself.
 */
#include "platform/config/AgencyContent.h"

namespace velmora {

void declareAgencyContent(SettingsSchema& schema) {
    schema.openSection("agency", "a text about the agency");
    schema.openSection("team", "a text about a team member");
    schema.openSection("targets", "a text about a printed target");
}

std::string agencyContentFile(const std::string& dataDir) { return dataDir + "/content/agency.toml"; }

std::string targetTitle(const Settings& settings, const std::string& targetName) {
    return settings.lookup("targets." + targetName + ".title").value_or(targetName);
}

}  // namespace velmora
