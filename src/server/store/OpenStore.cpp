/*
 * Chooses the store from the database URL, and turns event names into the counts and targets that
 * a store keeps.
 */
#include <algorithm>

#include "platform/core/Error.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"

namespace velmora {

std::unique_ptr<Store> openStore(const std::string& url, int poolSize) {
    // "sqlite:data.db" opens "data.db"; poolSize has no effect here.
    if (url.starts_with("sqlite:")) return std::make_unique<SqliteStore>(url.substr(7));
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        return std::make_unique<PostgresStore>(url, poolSize);
    }
    throw Error("database.url must begin with sqlite: or postgresql://");
}

// Keeps the order of first appearance: A, B, A gives (A, 2), (B, 1), so a store writes each name
// once per batch.
std::vector<std::pair<std::string, std::int64_t>> countedNames(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::int64_t>> counted;
    for (const std::string& name : names) {
        const auto it = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == name; });
        if (it == counted.end()) {
            counted.emplace_back(name, 1);
        } else {
            ++it->second;
        }
    }
    return counted;
}

// "Rose Loaded" and "Rose" both give "Rose"; the match is case-sensitive and cuts one suffix.
std::string targetOfEvent(const std::string& name) {
    constexpr std::string_view suffix = " Loaded";
    return name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

}  // namespace velmora
