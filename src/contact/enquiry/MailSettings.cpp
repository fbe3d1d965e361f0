/*
 * Declares the mail settings and later turns their values into options for the two ways of
 * sending. The schema checks judge one value at a time; what depends on several settings or on the
 * machine, such as the password source or a relay address that is needed only in relay mode, is
 * settled when the options are built. Errors in that second step are thrown with the setting's
 * name in the text. The key strings tie the two halves together, so a key has to be changed in
 * both.
 */
#include "contact/enquiry/MailSettings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// A schema check: it returns the complaint, and an empty string means the value is accepted. The
// loop variable is unsigned because std::isalnum is undefined for negative values other than EOF.
std::string environmentName(const std::string& value) {
    if (value.empty()) return "is empty";
    for (unsigned char c : value) {
        if (!(std::isalnum(c) || c == '_')) return "is not an environment variable name (letters, digits, '_')";
    }
    return {};
}

std::string readPasswordFile(const std::string& path, bool allowReadableByAll) {
    // Binary mode keeps the bytes as they are in the file; line ends are dealt with below.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("setting mail.password_file: " + path + " cannot be read");
    // A password every user of the machine can read is as good as published.
    using std::filesystem::perms;
    // The overload with an error code reports a failed status call instead of throwing. Such a
    // failure is treated like a file open to everyone: unless the setting allows that, the
    // password is refused.
    std::error_code error;
    const perms mode = std::filesystem::status(path, error).permissions();
    if (!allowReadableByAll && (error || (mode & perms::others_read) != perms::none)) {
        throw Error("setting mail.password_file: " + path +
                    " can be read by every user of the machine; make it readable by its owner alone, or set "
                    "mail.allow_readable_password_file = true");
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string password = text.str();
    // Editors end a file with a line break; it is not part of the password.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    return password;
}

// Both ends are included: with 1 to 65535 a port of 65535 passes and 65536 throws. The comparison
// is made before the cast to long, so it sees the value as the settings returned it.
long checkedRange(const Settings& settings, std::string_view key, long low, long high) {
    const auto value = settings.integer(key);
    if (value < low || value > high) {
        throw Error("setting " + std::string(key) + " must be from " + std::to_string(low) + " to " +
                    std::to_string(high));
    }
    return static_cast<long>(value);
}

}  // namespace

// The two optional texts are the ones smtpOptionsFrom asks about with has() before reading. The
// numbers are declared without limits here; checkedRange applies those when the options are built.
void declareMailSettings(SettingsSchema& schema) {
    schema.text("mail.server", "host name of the outgoing mail server for enquiries", checks::hostName);
    schema.integer("mail.port", "port of the outgoing mail server (STARTTLS is always required)");
    schema.text("mail.sender", "the company's no-reply account: the enquiry's From and the login user",
                checks::mailAddress);
    schema.text("mail.enquiry_mailbox", "the company mailbox that receives the enquiries", checks::mailAddress);
    schema.text("mail.password_env", "environment variable holding the sender account's password", environmentName);
    schema.optionalText("mail.password_file", "file holding the sender account's password (wins over password_env)");
    schema.boolean("mail.allow_readable_password_file", "accept a password file that every user can read");
    schema.optionalText("mail.ca_file", "extra trusted root certificate (PEM) for a private mail server");
    schema.integer("mail.timeout_seconds", "seconds a send may take before it counts as failed");
    schema.boolean("mail.trace", "log the conversation with the mail server (login data redacted)");
}

void declareMailModeSettings(SettingsSchema& schema) {
    // The check compares exactly, so "SMTP" in capitals is refused.
    schema.text("mail.mode", "how enquiries leave the app: smtp (directly) or relay (through the agency's server)",
                [](const std::string& value) {
                    return value == "smtp" || value == "relay" ? std::string() : std::string("must be smtp or relay");
                });
    // Optional because smtp mode has no use for it; relayOptionsFrom throws when it is needed and
    // not set.
    schema.optionalText("mail.relay_url", "the agency server's enquiry address, for mail.mode = relay",
                        checks::webAddress);
}

SmtpOptions smtpOptionsFrom(const Settings& settings, std::function<void(std::string_view)> trace) {
    SmtpOptions options;
    options.host = settings.text("mail.server");
    options.port = static_cast<int>(checkedRange(settings, "mail.port", 1, 65535));
    options.sender = settings.text("mail.sender");
    // A password file that is set decides the matter: if it cannot be read or is refused, the
    // error goes to the caller and the environment variable is not tried. Without a file,
    // std::getenv returns null for an unset variable, and the password stays as SmtpOptions starts
    // it.
    if (settings.has("mail.password_file")) {
        options.password = readPasswordFile(settings.text("mail.password_file"),
                                            settings.boolean("mail.allow_readable_password_file"));
    } else if (const char* fromEnvironment = std::getenv(settings.text("mail.password_env").c_str())) {
        options.password = fromEnvironment;
    }
    if (settings.has("mail.ca_file")) options.caFile = settings.text("mail.ca_file");
    options.timeoutSeconds = checkedRange(settings, "mail.timeout_seconds", 1, 3600);
    // The callback is handed over only when tracing is on; otherwise it is dropped and
    // options.trace keeps its initial value.
    if (settings.boolean("mail.trace")) options.trace = std::move(trace);
    return options;
}

// Uses the same timeout key and limits as smtpOptionsFrom, so a timeout of 0 is refused in both
// modes.
RelayOptions relayOptionsFrom(const Settings& settings) {
    if (!settings.has("mail.relay_url")) throw Error("setting mail.relay_url is missing (mail.mode is relay)");
    return {settings.text("mail.relay_url"), checkedRange(settings, "mail.timeout_seconds", 1, 3600)};
}

}  // namespace velmora
