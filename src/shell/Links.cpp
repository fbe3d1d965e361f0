#include "shell/Links.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/system/UrlOpener.h"

namespace velmora {

namespace {

enum class Form {
    Host,       // scheme "://" host path
    Page,       // a whole address that must carry the scheme
    Mail,       // "mailto:" address
    Telephone,  // "tel://" + a number with its country code
};

struct Target {
    Link link;
    const char* key;
    Form form;
    const char* scheme;  // for Host and Page
    const char* path;    // for Host
    const char* meaning;
};

constexpr const char* kWebsite = "links.company_website";
constexpr const char* kWebsiteMeaning = "host name of the company's website";

// Indexed by Link.
constexpr std::array<Target, 29> kTargets{{
    {Link::ContactPage, kWebsite, Form::Host, "https", "/Contact-Us.html", kWebsiteMeaning},
    {Link::PostsPage, kWebsite, Form::Host, "https", "/pages.php?p=posts&sub=find", kWebsiteMeaning},
    {Link::Homepage, kWebsite, Form::Host, "http", "/", kWebsiteMeaning},
    {Link::TriggerPack, "links.trigger_pack_host", Form::Host, "http", "/VelmoraAR/TriggerPack.pdf",
     "host name of the company's second domain, which serves the printable AR targets"},
    {Link::SalesMail, "links.sales_mailbox", Form::Mail, "", "", "mail address of the sales team"},
    {Link::CompanyCall, "links.company_telephone", Form::Telephone, "", "",
     "company telephone number, + and country code"},
    {Link::YorraCall, "team.yorra.mobile", Form::Telephone, "", "", "Yorra's mobile number, + and country code"},
    {Link::MailTorvin, "team.torvin.mail", Form::Mail, "", "", "Torvin's mail address"},
    {Link::MailYorra, "team.yorra.mail", Form::Mail, "", "", "Yorra's mail address"},
    {Link::MailDravel, "team.dravel.mail", Form::Mail, "", "", "Dravel's mail address"},
    {Link::MailLosira, "team.losira.mail", Form::Mail, "", "", "Losira's mail address"},
    {Link::MailOrrinVasko, "team.orrinvasko.mail", Form::Mail, "", "", "OrrinVasko's mail address"},
    {Link::MailFenwix, "team.fenwix.mail", Form::Mail, "", "", "Fenwix's mail address"},
    {Link::MailMarisel, "team.marisel.mail", Form::Mail, "", "", "Marisel's mail address"},
    {Link::MailUlvo, "team.ulvo.mail", Form::Mail, "", "", "Ulvo's mail address"},
    {Link::Facebook, "links.facebook_page", Form::Page, "https", "", "address of the company's Facebook page"},
    {Link::TwitterMenu, "links.twitter_profile_menu", Form::Page, "https", "",
     "address of the company's Twitter profile, for the menu"},
    {Link::TwitterCard, "links.twitter_profile_card", Form::Page, "https", "",
     "address of the company's Twitter profile, for the business card"},
    {Link::YouTube, "links.youtube_channel", Form::Page, "https", "", "address of the company's YouTube channel"},
    {Link::GooglePlus, "links.googleplus_page", Form::Page, "https", "", "address of the company's Google+ page"},
    {Link::LinkedIn, "links.linkedin_page", Form::Page, "https", "", "address of the company's LinkedIn page"},
    {Link::QuellonWebsite, "links.clients.quellon_website", Form::Page, "https", "",
     "Quellon football club's official website"},
    {Link::QuellonClubShop, "links.clients.quellon_club_shop", Form::Page, "http", "", "Quellon's online club shop"},
    {Link::VantorWebsite, "links.clients.vantor_website", Form::Page, "https", "", "Vantor's UK website"},
    {Link::BriskoMunicipal, "links.clients.brisko_municipal", Form::Page, "https", "",
     "Brisko's UK page on municipal equipment"},
    {Link::BriskoContactUs, "links.clients.brisko_contact_us", Form::Page, "https", "", "Brisko's UK contact page"},
    {Link::BriskoManual, "links.clients.brisko_manual", Form::Page, "https", "",
     "user manual (PDF) of the Brisko machine on the brochure"},
    {Link::KelvaroWebsite, "links.clients.kelvaro_website", Form::Page, "https", "",
     "UK website of the maker of the Kelvaro"},
    {Link::KelvaroApprovedUsed, "links.clients.kelvaro_approved_used", Form::Page, "http", "",
     "that maker's UK site of approved used vehicles"},
}};

const Target& targetOf(Link link) { return kTargets[static_cast<std::size_t>(link)]; }

static_assert([] {
    for (std::size_t i = 0; i < kTargets.size(); ++i) {
        if (static_cast<std::size_t>(kTargets[i].link) != i) return false;
    }
    return true;
}());

SettingsSchema::Check checkFor(const Target& target) {
    switch (target.form) {
        case Form::Host:
            return checks::hostName;
        case Form::Mail:
            return checks::mailAddress;
        case Form::Telephone:
            return checks::telephoneNumber;
        case Form::Page:
            return [prefix = std::string(target.scheme) + "://"](const std::string& value) {
                if (std::string problem = checks::webAddress(value); !problem.empty()) return problem;
                return value.starts_with(prefix) ? std::string{} : "must begin with " + prefix;
            };
    }
    return {};
}

}  // namespace

std::string linkAddress(const Settings& settings, Link link) {
    const Target& target = targetOf(link);
    const std::string& value = settings.text(target.key);
    switch (target.form) {
        case Form::Host:
            return std::string(target.scheme) + "://" + value + target.path;
        case Form::Page:
            return value;
        case Form::Mail:
            return "mailto:" + value;
        case Form::Telephone:
            return "tel://" + value;
    }
    return value;
}

void openLink(const Component& from, Link link) {
    from.service<UrlOpener>().open(linkAddress(from.service<Settings>(), link));
}

void declareLinkSettings(SettingsSchema& schema) {
    for (std::size_t i = 0; i < kTargets.size(); ++i) {
        // The website's three addresses share one key: declared once, at its first link.
        const auto first = std::find_if(kTargets.begin(), kTargets.end(),
                                        [&](const Target& t) { return std::string_view(t.key) == kTargets[i].key; });
        if (first == kTargets.begin() + static_cast<std::ptrdiff_t>(i)) {
            schema.text(kTargets[i].key, kTargets[i].meaning, checkFor(kTargets[i]));
        }
    }
    // Links that content adds for LinkButtons.
    schema.openSection("links", "address of a link button", checks::linkAddress);
}

}  // namespace velmora
