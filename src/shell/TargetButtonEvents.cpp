/*
 * Ties each button action name to the key of one client link, so the addresses themselves stay out
 * of the code. The single table goes to addLinkActions whole, for this component type.
 */
#include "shell/TargetButtonEvents.h"

#include "shell/Links.h"

namespace velmora {

void TargetButtonEvents::describe(TypeBuilder<TargetButtonEvents>& t) {
    // Names and keys need not match word for word: Brisko_Button_LoadSpecification goes with
    // brisko_manual.
    static constexpr NamedLink kLinks[] = {
        {"Quellon_Button_Website", {"links.clients.quellon_website"}},
        {"Quellon_Button_ClubShop", {"links.clients.quellon_club_shop"}},
        {"Vantor_Button_Website", {"links.clients.vantor_website"}},
        {"Brisko_Button_LoadWebsite", {"links.clients.brisko_municipal"}},
        {"Brisko_Button_LoadContactUs", {"links.clients.brisko_contact_us"}},
        {"Brisko_Button_LoadSpecification", {"links.clients.brisko_manual"}},
        {"Kelvaro_Button_Website", {"links.clients.kelvaro_website"}},
        {"Kelvaro_Button_ApprovedUsed", {"links.clients.kelvaro_approved_used"}},
    };
    addLinkActions<TargetButtonEvents>(t, kLinks);
}

}  // namespace velmora
