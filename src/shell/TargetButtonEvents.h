/*
 * Gives each client-brand button an action that passes this component and one fixed Link to
 * openLink(). The addresses come from the agency's content, so changing one needs no edit here.
 */
#pragma once
// The link buttons over the four client brands' brochures in the AR view.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "shell/Links.h"

namespace velmora {

class TargetButtonEvents : public Component {
public:
    void Quellon_Button_Website() { openLink(*this, Link::QuellonWebsite); }
    void Quellon_Button_ClubShop() { openLink(*this, Link::QuellonClubShop); }
    void Vantor_Button_Website() { openLink(*this, Link::VantorWebsite); }
    // Two Brisko names differ from the entry they open: LoadWebsite uses BriskoMunicipal, and
    // LoadSpecification uses BriskoManual.
    void Brisko_Button_LoadWebsite() { openLink(*this, Link::BriskoMunicipal); }
    void Brisko_Button_LoadContactUs() { openLink(*this, Link::BriskoContactUs); }
    void Brisko_Button_LoadSpecification() { openLink(*this, Link::BriskoManual); }
    void Kelvaro_Button_Website() { openLink(*this, Link::KelvaroWebsite); }
    void Kelvaro_Button_ApprovedUsed() { openLink(*this, Link::KelvaroApprovedUsed); }

    static void describe(TypeBuilder<TargetButtonEvents>& t);
};

}  // namespace velmora
