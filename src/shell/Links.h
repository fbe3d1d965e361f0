#pragma once
// The link buttons' addresses, from the agency's content: a link is named by its key there,
// and the key says what address it makes. Rules by key:
//   team.*.mail     a team member's mail address     mailto:ADDRESS
//   team.*.mobile   a team member's mobile number    tel://NUMBER (+ and the country code)
//   links.*         a whole address (https, http, mailto: or tel://), as written
// and the agency's own keys (declared one by one in Links.cpp): its website's and second
// domain's host names, whose links name the page (https://HOST/PATH), its sales mailbox,
// telephone number and social pages. `velmora check` and start-up check every entry by its
// rule. A button opens a link through Links.Open with its key as the argument; the named
// actions of the menu, the form and the AR view are rows of a table (NamedLink) over the
// same code.
#include <span>
#include <string>
#include <string_view>

#include "platform/config/Settings.h"
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

// A key of the agency's content; for a host name, the page on that host too.
struct Link {
    std::string_view key;
    std::string_view scheme = "https";
    std::string_view path = "/";
};

// An Error naming the key when no rule covers it or the content lacks it.
[[nodiscard]] std::string linkAddress(const Settings& settings, const Link& link);

// What every link action does: hands the link's address to the system, once.
void openLink(const Component& from, const Link& link);

void declareLinkSettings(SettingsSchema& schema);

// One named link action: pressing it opens its link.
struct NamedLink {
    const char* action;
    Link link;
};
template <class T>
void addLinkActions(TypeBuilder<T>& t, std::span<const NamedLink> table) {
    for (const NamedLink& row : table) {
        t.action(row.action, std::function<void(T&)>([link = row.link](T& c) { openLink(c, link); }));
    }
}

// Opens the link whose key is the binding's argument ("team.quenby.mail").
class Links : public Component {
public:
    void Open(const std::string& key);

    static void describe(TypeBuilder<Links>& t);
};

}  // namespace velmora
