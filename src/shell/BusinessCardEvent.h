/*
 * Turns each button press into one openLink call with a fixed Link value. The address is put
 * together from the settings at the press, so the class keeps no state and holds no address
 * itself.
 */
#pragma once
// The link buttons over the company's business cards in the AR view.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "shell/Links.h"

namespace velmora {

class BusinessCardEvent : public Component {
public:
    void BusinessCard_Homepage() { openLink(*this, Link::Homepage); }
    // The card has a link of its own, apart from TwitterMenu, so the two can lead to different
    // addresses.
    void BusinessCard_Twitter() { openLink(*this, Link::TwitterCard); }
    void BusinessCard_Facebook() { openLink(*this, Link::Facebook); }
    // The company's number; the handler below it reads a separate setting.
    void BusinessCard_Telephone() { openLink(*this, Link::CompanyCall); }
    void BusinessCard_Telephone_Yorra() { openLink(*this, Link::YorraCall); }
    void BusinessCard_eMail_Torvin() { openLink(*this, Link::MailTorvin); }
    void BusinessCard_eMail_Yorra() { openLink(*this, Link::MailYorra); }
    void BusinessCard_eMail_Dravel() { openLink(*this, Link::MailDravel); }
    void BusinessCard_eMail_Losira() { openLink(*this, Link::MailLosira); }
    void BusinessCard_eMail_OrrinVasko() { openLink(*this, Link::MailOrrinVasko); }
    void BusinessCard_eMail_Fenwix() { openLink(*this, Link::MailFenwix); }
    void BusinessCard_eMail_Marisel() { openLink(*this, Link::MailMarisel); }
    void BusinessCard_eMail_Ulvo() { openLink(*this, Link::MailUlvo); }

    static void describe(TypeBuilder<BusinessCardEvent>& t);
};

}  // namespace velmora
