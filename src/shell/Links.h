#pragma once
// The fixed external addresses behind the link buttons, built from the [links] and
// [team] entries of the agency's content.
// Buttons that open the same target share one entry, so they read the same setting.
#include <string>

#include "platform/config/Settings.h"

namespace velmora {

class Component;

enum class Link {
    ContactPage,  // https, company website, /Contact-Us.html
    PostsPage,    // https, company website, /pages.php?p=posts&sub=find
    Homepage,     // http, company website, /
    TriggerPack,  // http, trigger-pack host, /VelmoraAR/TriggerPack.pdf
    SalesMail,
    CompanyCall,
    YorraCall,
    MailTorvin,
    MailYorra,
    MailDravel,
    MailLosira,
    MailOrrinVasko,
    MailFenwix,
    MailMarisel,
    MailUlvo,
    Facebook,
    TwitterMenu,
    TwitterCard,
    YouTube,
    GooglePlus,
    LinkedIn,
    QuellonWebsite,
    QuellonClubShop,
    VantorWebsite,
    BriskoMunicipal,
    BriskoContactUs,
    BriskoManual,
    KelvaroWebsite,
    KelvaroApprovedUsed,
};

[[nodiscard]] std::string linkAddress(const Settings& settings, Link link);

// What every link action does: hands the link's address to the system, once.
void openLink(const Component& from, Link link);

void declareLinkSettings(SettingsSchema& schema);

}  // namespace velmora
