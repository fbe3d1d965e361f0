/*
 * Declares which settings may exist and loads them from TOML files and command-line assignments
 * into one map from dotted name to text. The schema is filled first; loadFiles then bounds, parses
 * and flattens the files, lays the overrides on top, looks for missing required keys and last runs
 * the checks on the merged values. A name the schema's find does not know stops the load with an
 * Error. The typed getters convert the kept text anew at each call. A check function answers with
 * an empty string for a good value, otherwise with a phrase that completes the error message.
 */
#include "platform/config/Settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "platform/core/Error.h"

namespace velmora {

// The last field is the optional flag: false makes loadFiles stop when neither a file nor an
// override sets the key.
void SettingsSchema::text(std::string name, std::string meaning, Check check) {
    keys_.push_back({std::move(name), Kind::Text, std::move(meaning), std::move(check), false});
}
void SettingsSchema::optionalText(std::string name, std::string meaning, Check check) {
    keys_.push_back({std::move(name), Kind::Text, std::move(meaning), std::move(check), true});
}
void SettingsSchema::integer(std::string name, std::string meaning) {
    keys_.push_back({std::move(name), Kind::Integer, std::move(meaning), {}, false});
}
void SettingsSchema::number(std::string name, std::string meaning) {
    keys_.push_back({std::move(name), Kind::Number, std::move(meaning), {}, false});
}
void SettingsSchema::boolean(std::string name, std::string meaning) {
    keys_.push_back({std::move(name), Kind::Boolean, std::move(meaning), {}, false});
}

// Admits names below the prefix at whatever depth; the check, when given, runs on those that are
// set. A section without entries is no error.
void SettingsSchema::openSection(std::string prefix, std::string meaning, Check check) {
    sections_.push_back({std::move(prefix), Kind::Text, std::move(meaning), std::move(check), true});
}

void SettingsSchema::pattern(std::string pattern, std::string meaning, Check check) {
    patterns_.push_back({std::move(pattern), Kind::Text, std::move(meaning), std::move(check), true});
}

namespace {

// "team.*.mail" matches "team.quenby.mail": each * one part, without dots.
bool matchesPattern(std::string_view pattern, std::string_view name) {
    // Walks both names one part at a time. For team.*.mail and team.quenby.mail, team equals team,
    // * takes quenby, and mail equals mail with no dot left on either side, which is the match.
    while (!pattern.empty()) {
        const auto dot = pattern.find('.');
        const std::string_view part = pattern.substr(0, dot);
        const auto nameDot = name.find('.');
        const std::string_view namePart = name.substr(0, nameDot);
        // An empty part matches nothing, not even *, so team..mail is refused.
        if (namePart.empty() || (part != "*" && part != namePart)) return false;
        // Both must run out of parts together: team.* does not match team.quenby.mail, because the
        // name still has a dot where the pattern has none.
        if ((dot == std::string_view::npos) != (nameDot == std::string_view::npos)) return false;
        if (dot == std::string_view::npos) return true;
        pattern.remove_prefix(dot + 1);
        name.remove_prefix(nameDot + 1);
    }
    return name.empty();
}

}  // namespace

// Tries exact names, then patterns, then open sections, so the more specific declaration decides a
// value's kind and check. With a section team and a pattern team.*.mail, team.quenby.mail gets the
// pattern's check while team.quenby.role falls to the section. The result points into the schema's
// own lists; null means the name is undeclared.
const SettingsSchema::Key* SettingsSchema::find(std::string_view name) const {
    for (const Key& k : keys_) {
        if (k.name == name) return &k;
    }
    for (const Key& p : patterns_) {
        if (matchesPattern(p.name, name)) return &p;
    }
    for (const Key& s : sections_) {
        // The dot test keeps a section to whole parts: agency admits agency.name, but neither
        // agencyname nor agency itself.
        if (name.size() > s.name.size() && name.starts_with(s.name) && name[s.name.size()] == '.') return &s;
    }
    return nullptr;
}

namespace checks {

namespace {
bool hasControl(const std::string& v) {
    // The unsigned parameter matters: as negative signed chars, UTF-8 bytes from 128 up would
    // count as below 32.
    return std::any_of(v.begin(), v.end(), [](unsigned char c) { return c < 32 || c == 127; });
}
}  // namespace

std::string hostName(const std::string& value) {
    if (value.empty()) return "is empty";
    for (unsigned char c : value) {
        if (!(std::isalnum(c) || c == '-' || c == '.')) return "is not a host name (letters, digits, '-' and '.')";
    }
    return {};
}

std::string webAddress(const std::string& value) {
    if (!value.starts_with("https://") && !value.starts_with("http://")) return "must begin with https:// or http://";
    if (hasControl(value) || value.find(' ') != std::string::npos) return "holds blanks or control characters";
    const auto hostStart = value.find("://") + 3;
    if (hostStart >= value.size() || value[hostStart] == '/') return "has no host";
    return {};
}

std::string mailAddress(const std::string& value) {
    const auto at = value.find('@');
    // Exactly one @, with at least one character on each side.
    if (at == std::string::npos || at == 0 || at + 1 >= value.size() || value.find('@', at + 1) != std::string::npos) {
        return "is not a mail address (name@host)";
    }
    if (hasControl(value) || value.find(' ') != std::string::npos) return "holds blanks or control characters";
    return hostName(value.substr(at + 1)).empty() ? std::string{} : "has no valid host after '@'";
}

std::string telephoneNumber(const std::string& value) {
    // At most 15 digits in all, country code included.
    const std::string digits = value.starts_with('+') ? value.substr(1) : "";
    // Without a leading + digits is empty, so the length test refuses the value. +441632960000
    // leaves 12 digits and passes.
    if (digits.size() < 4 || digits.size() > 15 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return "must be + and the country code and number, digits only (+441632960000)";
    }
    return {};
}

std::string linkAddress(const std::string& value) {
    // The whole remainder must be a mailbox, so one followed by ?subject=x fails on the characters
    // of its host.
    if (value.starts_with("mailto:")) return mailAddress(value.substr(7));
    if (value.starts_with("tel://")) {
        return telephoneNumber(value.substr(6)).empty() ? "" : "must be tel://+ and the country code and number";
    }
    if (webAddress(value).empty()) return {};
    return "must be a web address (https://, http://), mailto: and a mailbox, or tel://+ and a number";
}

}  // namespace checks

namespace {

std::string kindName(SettingsSchema::Kind kind) {
    switch (kind) {
        case SettingsSchema::Kind::Text:
            return "a text";
        case SettingsSchema::Kind::Integer:
            return "a whole number";
        case SettingsSchema::Kind::Number:
            return "a number";
        case SettingsSchema::Kind::Boolean:
            return "true or false";
    }
    return "a value";
}

// The value of a TOML node as the text the settings keep; an Error for the wrong kind.
std::string fromNode(const toml::node& node, const SettingsSchema::Key& key, const std::string& name) {
    switch (key.kind) {
        case SettingsSchema::Kind::Text:
            if (auto v = node.value<std::string>(); v && node.is_string()) return *v;
            break;
        case SettingsSchema::Kind::Integer:
            // The node's own type is tested because value() also converts between kinds: without
            // the test 2.0 would pass as the whole number 2.
            if (node.is_integer()) return std::to_string(*node.value<std::int64_t>());
            break;
        case SettingsSchema::Kind::Number:
            // TOML writes nan and inf as numbers; no setting means either.
            if (node.is_number() && std::isfinite(*node.value<double>())) {
                std::ostringstream out;
                // 17 significant digits bring a double back unchanged when number() reads the
                // text; the default 6 would turn 1234567.5 into 1.23457e+06.
                out.precision(17);
                out << *node.value<double>();
                return out.str();
            }
            break;
        case SettingsSchema::Kind::Boolean:
            if (node.is_boolean()) return *node.value<bool>() ? "true" : "false";
            break;
    }
    throw Error("setting " + name + " must be " + kindName(key.kind));
}

// A value given on the command line, checked for its kind.
std::string fromOverride(const std::string& value, const SettingsSchema::Key& key, const std::string& name) {
    switch (key.kind) {
        case SettingsSchema::Kind::Text:
            return value;
        case SettingsSchema::Kind::Integer: {
            std::size_t used = 0;
            try {
                const long long parsed = std::stoll(value, &used);
                // stoll stops at the first character it cannot use: 12px gives 12 with used at 2,
                // and the length 4 shows the leftover. Printing the number afresh keeps +07 as 7.
                // One out of range throws and ends at the Error below.
                if (used == value.size()) return std::to_string(parsed);
            } catch (const std::exception&) {
            }
            break;
        }
        case SettingsSchema::Kind::Number: {
            std::size_t used = 0;
            try {
                // stod has to stand left of the && because it fills used. It also reads nan and
                // inf, which isfinite turns away. The text is kept as typed.
                if (std::isfinite(std::stod(value, &used)) && used == value.size()) return value;
            } catch (const std::exception&) {
            }
            break;
        }
        case SettingsSchema::Kind::Boolean:
            if (value == "true" || value == "false") return value;
            break;
    }
    throw Error("--set " + name + "=" + value + ": the value must be " + kindName(key.kind));
}

// Flattens nested tables into dotted names: role inside [team.torvin] becomes team.torvin.role.
// The errors thrown here do not name the file; loadFiles adds it.
void collect(const toml::table& table, const std::string& prefix, const SettingsSchema& schema,
             std::map<std::string, std::string, std::less<>>& values) {
    for (const auto& [k, node] : table) {
        const std::string name = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
        if (const toml::table* inner = node.as_table()) {
            collect(*inner, name, schema, values);
            continue;
        }
        const SettingsSchema::Key* key = schema.find(name);
        if (key == nullptr) throw Error("unknown setting " + name);
        values[name] = fromNode(node, *key, name);
    }
}

// Where a settings text is past what this app's settings ever need; empty when it is not.
// Checked before parsing, since the TOML library follows dotted keys and nested arrays
// and tables by recursion.
std::string beyondBounds(const std::string& text) {
    constexpr int kMaxNesting = 32;
    constexpr int kMaxDotsOnALine = 64;
    int nesting = 0;
    int dots = 0;
    std::size_t line = 1;
    std::string_view quote;  // the open string's delimiter
    // Follows just enough TOML to pass over strings and comments, whose brackets and dots do not
    // count. A header such as [[a]] rises to 2 and falls back to 0; the 33rd open level or the
    // 65th dot on a line ends the scan.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest(text.data() + i, text.size() - i);
        const char c = text[i];
        if (c == '\n') {
            ++line;
            dots = 0;
        }
        if (!quote.empty()) {
            // Only double-quoted strings have escapes: stepping over the next character keeps \"
            // from closing the string, while in a single-quoted one a backslash is an ordinary
            // character.
            if (c == '\\' && quote[0] == '"') {
                ++i;
            } else if (rest.starts_with(quote)) {
                i += quote.size() - 1;
                quote = {};
            }
        } else if (rest.starts_with("\"\"\"") || rest.starts_with("'''")) {
            // Triple delimiters are tested before single ones, or """ would read as an empty
            // string and a new opening quote. Two characters are skipped here, the third by the
            // loop's own step.
            quote = rest.substr(0, 3);
            i += 2;
        } else if (c == '"' || c == '\'') {
            quote = rest.substr(0, 1);
        } else if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '[' || c == '{') {
            if (++nesting > kMaxNesting) {
                return "line " + std::to_string(line) + ": nests deeper than " + std::to_string(kMaxNesting) +
                       " levels";
            }
        } else if (c == ']' || c == '}') {
            --nesting;
        } else if (c == '.' && ++dots > kMaxDotsOnALine) {
            return "line " + std::to_string(line) + ": more than " + std::to_string(kMaxDotsOnALine) +
                   " dotted parts on one line";
        }
    }
    return {};
}

std::string readSettingsFile(const std::string& file) {
    constexpr std::uintmax_t kMaxBytes = 1u << 20;
    std::error_code error;
    // A folder or device is refused before it is opened. A path that does not exist falls through
    // to file_size, whose error leads to "cannot be read".
    if (std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error)) {
        throw Error(file + ": is not a file");
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    // Has to come before the size test: on failure file_size returns the largest value there is,
    // which would be reported as a file too large.
    if (error || !in) throw Error(file + ": cannot be read");
    if (size > kMaxBytes) throw Error(file + ": is larger than " + std::to_string(kMaxBytes >> 10) + " KB");
    std::ostringstream text;
    text << in.rdbuf();
    if (const std::string where = beyondBounds(text.str()); !where.empty()) throw Error(file + ": " + where);
    return text.str();
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again. The placeholder must not be empty, since an empty one is
    // found at every position and the loop would not end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

toml::table parseFile(const std::string& file) {
    try {
        // Errors from readSettingsFile pass the handler below untouched. They and the one built
        // there begin with the file's name and a colon, which loadFiles looks for.
        return toml::parse(readSettingsFile(file), file);
    } catch (const toml::parse_error& e) {
        const auto& where = e.source().begin;
        throw Error(file + ": line " + std::to_string(where.line) + ", column " + std::to_string(where.column) + ": " +
                    std::string(e.description()));
    }
}

}  // namespace

Settings Settings::load(const SettingsSchema& schema, const std::string& file,
                        const std::vector<std::string>& overrides, const std::string& dataDir) {
    return loadFiles(schema, {file}, overrides, dataDir);
}

Settings Settings::loadFiles(const SettingsSchema& schema, const std::vector<std::string>& files,
                             const std::vector<std::string>& overrides, const std::string& dataDir) {
    Settings settings;
    // Only the address is kept, so the schema has to outlive the settings that refer to it.
    settings.schema_ = &schema;
    std::map<std::string, std::string, std::less<>> setIn;  // key -> the file (or --set) that sets it
    for (const std::string& file : files) {
        std::map<std::string, std::string, std::less<>> values;
        try {
            collect(parseFile(file), "", schema, values);
        } catch (const Error& e) {
            // Errors from parseFile name the file already; those from collect get the name added
            // here.
            if (std::string_view(e.what()).starts_with(file + ":")) throw;
            throw Error(file + ": " + e.what());
        }
        for (auto& [name, value] : values) {
            // Files have no precedence among themselves: a key set in two of them is an error that
            // names both.
            if (auto [at, fresh] = setIn.emplace(name, file); !fresh) {
                throw Error(file + ": setting " + name + " is already set in " + at->second);
            }
            settings.values_[name] = std::move(value);
        }
    }
    for (const std::string& assignment : overrides) {
        const auto equals = assignment.find('=');
        if (equals == std::string::npos) throw Error("--set " + assignment + ": expected KEY=VALUE");
        const std::string name = assignment.substr(0, equals);
        const SettingsSchema::Key* key = schema.find(name);
        if (key == nullptr) throw Error("--set: unknown setting " + name);
        // Plain assignment lets an override replace a file's value, and the last of several for
        // one key wins.
        settings.values_[name] = fromOverride(assignment.substr(equals + 1), *key, name);
        setIn[name] = "--set";
    }
    // Runs after the overrides, so --set can supply a required key that the files leave out.
    for (const SettingsSchema::Key& key : schema.keys()) {
        if (!key.optional && !settings.values_.contains(key.name)) {
            std::string where;
            for (const std::string& file : files) where += (where.empty() ? "" : " or ") + file;
            throw Error(where + ": setting " + key.name + " is missing (" + key.meaning + ")");
        }
    }
    for (auto& [name, value] : settings.values_) {
        // find cannot give null here: both loops above looked the name up before storing its
        // value.
        const SettingsSchema::Key& key = *schema.find(name);
        // Filled in before the check, which therefore judges the final text. With the data folder
        // /srv/app, {data}/a.png becomes /srv/app/a.png.
        if (key.kind == SettingsSchema::Kind::Text) value = replaceAll(value, "{data}", dataDir);
        if (key.check) {
            if (std::string problem = key.check(value); !problem.empty()) {
                throw Error(setIn[name] + ": setting " + name + " " + problem + " (" + key.meaning + ")");
            }
        }
    }
    return settings;
}

// The reference points into this object's map, so it must not outlive the settings.
const std::string& Settings::text(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) throw Error("setting " + std::string(key) + " is not set");
    return it->second;
}

// The declared kind is not looked at: on a key holding other text, stoll throws its own standard
// exception rather than an Error.
std::int64_t Settings::integer(std::string_view key) const { return std::stoll(text(key)); }

double Settings::number(std::string_view key) const { return std::stod(text(key)); }

// Loading admits just "true" and "false" for a boolean key; on a key of another kind, text other
// than "true" reads as false.
bool Settings::boolean(std::string_view key) const { return text(key) == "true"; }

bool Settings::has(std::string_view key) const { return values_.find(key) != values_.end(); }

// For keys that may be absent: the result is empty where text() would throw, and otherwise a copy
// that can outlive the settings.
std::optional<std::string> Settings::lookup(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace velmora
