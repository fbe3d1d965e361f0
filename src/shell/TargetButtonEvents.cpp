/*
 * Registers the eight button actions by name and nothing else, as the component keeps no fields
 * for a scene to fill in. A further button method needs its own action() entry here besides its
 * definition in the class.
 */
#include "shell/TargetButtonEvents.h"

namespace velmora {

void TargetButtonEvents::describe(TypeBuilder<TargetButtonEvents>& t) {
    using T = TargetButtonEvents;
    t.action("Quellon_Button_Website", &T::Quellon_Button_Website)
        .action("Quellon_Button_ClubShop", &T::Quellon_Button_ClubShop)
        .action("Vantor_Button_Website", &T::Vantor_Button_Website)
        .action("Brisko_Button_LoadWebsite", &T::Brisko_Button_LoadWebsite)
        .action("Brisko_Button_LoadContactUs", &T::Brisko_Button_LoadContactUs)
        .action("Brisko_Button_LoadSpecification", &T::Brisko_Button_LoadSpecification)
        .action("Kelvaro_Button_Website", &T::Kelvaro_Button_Website)
        .action("Kelvaro_Button_ApprovedUsed", &T::Kelvaro_Button_ApprovedUsed);
}

}  // namespace velmora
