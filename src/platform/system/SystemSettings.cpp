/*
 * Declares the address opener setting, with a check that returns the complaint as text, or an
 * empty string for none.
 */
#include "platform/system/SystemSettings.h"

namespace velmora {

void declareSystemSettings(SettingsSchema& schema) {
    schema.text("system.url_opener", "the command that hands an address to the system's handler",
                [](const std::string& value) -> std::string {
                    if (value.empty()) return "names no command";
                    // The value is a program name, not a command line, so "xdg-open -v" is
                    // refused.
                    if (value.find_first_of(" \t\r\n") != std::string::npos) {
                        return "must be one command without arguments or blanks";
                    }
                    return {};
                });
}

}  // namespace velmora
