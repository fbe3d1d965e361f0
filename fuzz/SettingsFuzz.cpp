// Any bytes as the settings file, checked against every key the app declares: read or
// refused with a message naming the file, never a crash inside the TOML library.
//   build-fuzz/fuzz/fuzz_settings fuzz/corpus/settings -max_len=16384
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "app/Modules.h"
#include "platform/config/Settings.h"
#include "platform/core/Error.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SettingsSchema schema = [] {
        SettingsSchema s;
        declareAllSettings(s);
        return s;
    }();
    const std::string file = fuzz::write("settings.toml", fuzz::bytesOf(data, size));
    try {
        (void)Settings::load(schema, file, {}, "/data");
    } catch (const Error& e) {
        if (!std::string_view(e.what()).starts_with(file)) std::abort();
    }
    return 0;
}
