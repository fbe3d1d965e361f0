/*
 * Turns a key of the agency's content into an address the system can open. The key alone decides
 * the Form, through formOf, and the Form decides two things: the check its value must pass
 * (checkFor, handed to the schema by declareLinkSettings) and the way the address is put together
 * (linkAddress). Named actions and Links::Open both go through openLink, so they follow the same
 * rules.
 */
#include "shell/Links.h"

#include <array>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/system/UrlOpener.h"

namespace velmora {

namespace {

// A new form needs a case in both checkFor and linkAddress.
enum class Form {
    Host,       // scheme "://" host path
    Page,       // a whole address that must carry the scheme
    Mail,       // "mailto:" address
    Telephone,  // "tel://" + a number with its country code
    Any,        // a whole link address, as written
};

struct Declared {
    const char* key;
    Form form;
    const char* scheme;  // that a Page must begin with
    const char* meaning;
};

// The agency's own keys, each with its form.
constexpr std::array<Declared, 19> kDeclared{{
    {"links.company_website", Form::Host, "", "host name of the company's website"},
    {"links.trigger_pack_host", Form::Host, "",
     "host name of the company's second domain, which serves the printable AR targets"},
    {"links.sales_mailbox", Form::Mail, "", "mail address of the sales team"},
    {"links.company_telephone", Form::Telephone, "", "company telephone number, + and country code"},
    {"links.facebook_page", Form::Page, "https", "address of the company's Facebook page"},
    {"links.twitter_profile_menu", Form::Page, "https", "address of the company's Twitter profile, for the menu"},
    {"links.twitter_profile_card", Form::Page, "https",
     "address of the company's Twitter profile, for the business card"},
    {"links.youtube_channel", Form::Page, "https", "address of the company's YouTube channel"},
    {"links.googleplus_page", Form::Page, "https", "address of the company's Google+ page"},
    {"links.linkedin_page", Form::Page, "https", "address of the company's LinkedIn page"},
    {"links.clients.quellon_website", Form::Page, "https", "Quellon football club's official website"},
    {"links.clients.quellon_club_shop", Form::Page, "http", "Quellon's online club shop"},
    {"links.clients.vantor_website", Form::Page, "https", "Vantor's UK website"},
    {"links.clients.brisko_municipal", Form::Page, "https", "Brisko's UK page on municipal equipment"},
    {"links.clients.brisko_contact_us", Form::Page, "https", "Brisko's UK contact page"},
    {"links.clients.brisko_manual", Form::Page, "https", "user manual (PDF) of the Brisko machine on the brochure"},
    {"links.clients.kelvaro_website", Form::Page, "https", "UK website of the maker of the Kelvaro"},
    {"links.clients.kelvaro_approved_used", Form::Page, "http", "that maker's UK site of approved used vehicles"},
    {"team.yorra.mobile", Form::Telephone, "", "Yorra's mobile number, + and country code"},
}};

// The rules for keys the content adds freely, by pattern; the first that matches decides.
struct Rule {
    const char* pattern;
    Form form;
    const char* meaning;
};
constexpr std::array<Rule, 2> kRules{{
    {"team.*.mail", Form::Mail, "a team member's mail address"},
    {"team.*.mobile", Form::Telephone, "a team member's mobile number, + and country code"},
}};

// Returns a check that gives an empty string for a good value and the problem's text otherwise;
// scheme matters only for Page.
SettingsSchema::Check checkFor(Form form, const std::string& scheme) {
    switch (form) {
        case Form::Host:
            return checks::hostName;
        case Form::Mail:
            return checks::mailAddress;
        case Form::Telephone:
            return checks::telephoneNumber;
        case Form::Any:
            return checks::linkAddress;
        case Form::Page:
            return [prefix = scheme + "://"](const std::string& value) {
                if (std::string problem = checks::webAddress(value); !problem.empty()) return problem;
                return value.starts_with(prefix) ? std::string{} : "must begin with " + prefix;
            };
    }
    return {};
}

// The pattern must hold one '*', which stands for one or more characters without a dot. For
// "team.*.mail", "team.quenby.mail" leaves "quenby" and matches, while "team.a.b.mail" leaves
// "a.b" and does not.
bool matches(std::string_view pattern, std::string_view key) {
    const auto star = pattern.find('*');
    const std::string_view before = pattern.substr(0, star), after = pattern.substr(star + 1);
    // The length test comes first: it refuses an empty middle, as in "team..mail" (10 characters
    // against 5 + 5), and keeps the subtraction below from wrapping round.
    if (key.size() <= before.size() + after.size() || !key.starts_with(before) || !key.ends_with(after)) return false;
    return key.substr(before.size(), key.size() - before.size() - after.size()).find('.') == std::string_view::npos;
}

// Goes from the exact keys to the patterns to the open links section.
Form formOf(std::string_view key) {
    // Exact keys must come before the "links." test: as Any, a host-name key would yield a bare
    // host without scheme or path.
    for (const Declared& d : kDeclared) {
        if (key == d.key) return d.form;
    }
    for (const Rule& r : kRules) {
        if (matches(r.pattern, key)) return r.form;
    }
    if (key.starts_with("links.")) return Form::Any;
    throw Error("no link is kept under " + std::string(key) + " (links.*, team.*.mail or team.*.mobile)");
}

}  // namespace

// Settles the form before reading the value, so a key that no rule covers fails here whatever the
// content holds. The value is not checked again.
std::string linkAddress(const Settings& settings, const Link& link) {
    const Form form = formOf(link.key);
    const std::string& value = settings.text(link.key);
    switch (form) {
        case Form::Host:
            return std::string(link.scheme) + "://" + value + std::string(link.path);
        case Form::Page:
        case Form::Any:
            return value;
        case Form::Mail:
            return "mailto:" + value;
        case Form::Telephone:
            return "tel://" + value;
    }
    return value;
}

// Reads the settings at the press, not when the action is registered.
void openLink(const Component& from, const Link& link) {
    from.service<UrlOpener>().open(linkAddress(from.service<Settings>(), link));
}

void declareLinkSettings(SettingsSchema& schema) {
    for (const Declared& d : kDeclared) schema.text(d.key, d.meaning, checkFor(d.form, d.scheme));
    // No rule has the Page form, so an empty scheme is enough here.
    for (const Rule& r : kRules) schema.pattern(r.pattern, r.meaning, checkFor(r.form, ""));
    // Links that content adds.
    schema.openSection("links", "address of a link button", checks::linkAddress);
}

void Links::Open(const std::string& key) { openLink(*this, {key}); }

void Links::describe(TypeBuilder<Links>& t) { t.action("Open", &Links::Open); }

}  // namespace velmora
