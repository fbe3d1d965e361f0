/*
 * Builds the business-card buttons' actions from a table that pairs each action name with a key of
 * the agency's content. The table holds keys, not addresses: linkAddress looks the value up at
 * each press.
 */
#include "shell/BusinessCardEvent.h"

#include "shell/Links.h"

namespace velmora {

void BusinessCardEvent::describe(TypeBuilder<BusinessCardEvent>& t) {
    static constexpr NamedLink kLinks[] = {
        {"BusinessCard_Homepage", {"links.company_website", "http", "/"}},
        {"BusinessCard_Twitter", {"links.twitter_profile_card"}},
        {"BusinessCard_Facebook", {"links.facebook_page"}},
        {"BusinessCard_Telephone", {"links.company_telephone"}},
        {"BusinessCard_Telephone_Yorra", {"team.yorra.mobile"}},
        {"BusinessCard_eMail_Torvin", {"team.torvin.mail"}},
        {"BusinessCard_eMail_Yorra", {"team.yorra.mail"}},
        {"BusinessCard_eMail_Dravel", {"team.dravel.mail"}},
        {"BusinessCard_eMail_Losira", {"team.losira.mail"}},
        {"BusinessCard_eMail_OrrinVasko", {"team.orrinvasko.mail"}},
        {"BusinessCard_eMail_Fenwix", {"team.fenwix.mail"}},
        {"BusinessCard_eMail_Marisel", {"team.marisel.mail"}},
        {"BusinessCard_eMail_Ulvo", {"team.ulvo.mail"}},
    };
    addLinkActions<BusinessCardEvent>(t, kLinks);
}

}  // namespace velmora
