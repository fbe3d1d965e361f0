#pragma once
// The enquiry form's component type; the [mail] settings it and the mail client read come
// with it.
#include "contact/enquiry/MailSettings.h"
#include "platform/core/Registry.h"

namespace velmora {

void registerContactComponents(ComponentRegistry& registry);

}  // namespace velmora
