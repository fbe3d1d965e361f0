#pragma once
// The enquiry form's component type, the [mail] settings it and the mail client read, and
// the mail client's options made from those settings.
#include <functional>
#include <string_view>

#include "config/Settings.h"
#include "platform/core/Registry.h"
#include "platform/mail/SmtpMailer.h"

namespace velmora {

void registerContactComponents(ComponentRegistry& registry);
void declareMailSettings(SettingsSchema& schema);

// The mail client's options from the [mail] settings. The password comes from the file
// named by mail.password_file when that is set, else from the environment variable named
// by mail.password_env; none found leaves it empty and every send fails saying so.
// With mail.trace on, the redacted conversation goes to `trace`.
SmtpOptions smtpOptionsFrom(const Settings& settings, std::function<void(std::string_view)> trace = {});

}  // namespace velmora
