#pragma once
// The app's settings: one TOML file (config/settings.toml, documented there) plus
// `--set KEY=VALUE` overrides. Each area declares the keys it reads, with their kind and
// a check, in its own declare function; a key the file lacks, a key nobody declared, or
// a value of the wrong kind stops start-up with a message naming the key.
//
//   void declareLinkSettings(SettingsSchema& s) {
//       s.text("links.company_website", "host name of the company's website", hostName);
//   }
//   settings.text("links.company_website")
//
// Secrets are never kept in the file: a key declared as a secret names where the value
// comes from (an environment variable or a file), and the value is never printed.
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Assets.h"

namespace velmora {

class SettingsSchema {
public:
    enum class Kind { Text, Integer, Number, Boolean };
    // Returns an empty text when the value is acceptable, else what is wrong with it.
    using Check = std::function<std::string(const std::string& value)>;
    struct Key {
        std::string name;
        Kind kind;
        std::string meaning;
        Check check;
        bool optional = false;
    };

    void text(std::string name, std::string meaning, Check check = {});
    void optionalText(std::string name, std::string meaning, Check check = {});
    void integer(std::string name, std::string meaning);
    void number(std::string name, std::string meaning);
    void boolean(std::string name, std::string meaning);
    // Texts under `prefix.` that nobody declares one by one, so content authors add them
    // freely (a team member's role, a target's title, one more link); a key declared on its
    // own keeps its kind and check.
    void openSection(std::string prefix, std::string meaning, Check check = {});
    // Texts whose keys match `pattern`, where each * stands for one part of a key
    // ("team.*.mail"): nobody declares them one by one, and each is checked.
    void pattern(std::string pattern, std::string meaning, Check check);

    // The declared key, else the first pattern that matches the name, else the open section
    // that holds it.
    [[nodiscard]] const Key* find(std::string_view name) const;
    [[nodiscard]] const std::vector<Key>& keys() const { return keys_; }

private:
    std::vector<Key> keys_;
    std::vector<Key> patterns_;
    std::vector<Key> sections_;
};

// Checks shared by several areas.
namespace checks {
std::string hostName(const std::string& value);     // "velmora-design.example"
std::string webAddress(const std::string& value);   // "https://..." or "http://..."
std::string mailAddress(const std::string& value);  // "sales@velmora-design.example"
// "+" with the country code and the number, as any phone dials it from abroad.
std::string telephoneNumber(const std::string& value);  // "+441632960000"
// What a link button can open: a web address, "mailto:" + mailbox or "tel://" + number.
std::string linkAddress(const std::string& value);
}  // namespace checks

class Settings final : public SettingLookup {
public:
    // Reads `file`, applies `overrides` ("KEY=VALUE"), checks everything against `schema`.
    // "{data}" in a text value stands for the app's data folder.
    static Settings load(const SettingsSchema& schema, const std::string& file,
                         const std::vector<std::string>& overrides, const std::string& dataDir);
    // The same over several files (the settings and the agency's content); a key may be
    // set in one of them only.
    static Settings loadFiles(const SettingsSchema& schema, const std::vector<std::string>& files,
                              const std::vector<std::string>& overrides, const std::string& dataDir);

    [[nodiscard]] const std::string& text(std::string_view key) const;
    [[nodiscard]] std::int64_t integer(std::string_view key) const;
    [[nodiscard]] double number(std::string_view key) const;
    [[nodiscard]] bool boolean(std::string_view key) const;
    [[nodiscard]] bool has(std::string_view key) const;
    // For scene values written as {"setting": KEY}.
    [[nodiscard]] std::optional<std::string> lookup(std::string_view key) const override;

private:
    std::map<std::string, std::string, std::less<>> values_;
    const SettingsSchema* schema_ = nullptr;
};

}  // namespace velmora
