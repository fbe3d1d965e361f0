#pragma once
// The [mail] settings the enquiry mail is sent with (by the app and by the agency's relay
// server), and the mail client's options made from them.
#include <functional>
#include <string_view>

#include "platform/config/Settings.h"
#include "platform/mail/RelayMailer.h"
#include "platform/mail/SmtpMailer.h"

namespace velmora {

void declareMailSettings(SettingsSchema& schema);
// The app's own: mail.mode ("smtp": the app speaks SMTP itself; "relay": it posts the
// enquiry to the agency's server at mail.relay_url, so no mail password ships with it).
void declareMailModeSettings(SettingsSchema& schema);

// The mail client's options from the [mail] settings. The password comes from the file
// named by mail.password_file when that is set, else from the environment variable named
// by mail.password_env; none found leaves it empty and every send fails saying so.
// With mail.trace on, the redacted conversation goes to `trace`.
SmtpOptions smtpOptionsFrom(const Settings& settings, std::function<void(std::string_view)> trace = {});
// The relay backend's options, for mail.mode = relay: mail.relay_url must be set, and the
// timeout is held to the range a direct send has.
RelayOptions relayOptionsFrom(const Settings& settings);

}  // namespace velmora
