/*
 * Registers the thirteen link handlers as actions, each under a string equal to its method's name,
 * and does nothing else.
 */
#include "shell/BusinessCardEvent.h"

namespace velmora {

void BusinessCardEvent::describe(TypeBuilder<BusinessCardEvent>& t) {
    using B = BusinessCardEvent;
    // A handler added to the class needs its own entry here to be registered. The compiler checks
    // the member pointers but not the strings, so a misspelt name still builds.
    t.action("BusinessCard_Homepage", &B::BusinessCard_Homepage)
        .action("BusinessCard_Twitter", &B::BusinessCard_Twitter)
        .action("BusinessCard_Facebook", &B::BusinessCard_Facebook)
        .action("BusinessCard_Telephone", &B::BusinessCard_Telephone)
        .action("BusinessCard_Telephone_Yorra", &B::BusinessCard_Telephone_Yorra)
        .action("BusinessCard_eMail_Torvin", &B::BusinessCard_eMail_Torvin)
        .action("BusinessCard_eMail_Yorra", &B::BusinessCard_eMail_Yorra)
        .action("BusinessCard_eMail_Dravel", &B::BusinessCard_eMail_Dravel)
        .action("BusinessCard_eMail_Losira", &B::BusinessCard_eMail_Losira)
        .action("BusinessCard_eMail_OrrinVasko", &B::BusinessCard_eMail_OrrinVasko)
        .action("BusinessCard_eMail_Fenwix", &B::BusinessCard_eMail_Fenwix)
        .action("BusinessCard_eMail_Marisel", &B::BusinessCard_eMail_Marisel)
        .action("BusinessCard_eMail_Ulvo", &B::BusinessCard_eMail_Ulvo);
}

}  // namespace velmora
