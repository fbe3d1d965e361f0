// velmora-server: the agency's server. `velmora-server` serves the shipped content on the
// embedded default settings; `--content DIR --listen HOST:PORT` move it elsewhere.
#include <CLI/CLI.hpp>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "contact/enquiry/MailSettings.h"
#include "server/AgencyServer.h"
#include "server/ServerLog.h"
#include "server/ServerSettings.h"
#include "server/relay/EnquiryEndpoint.h"
#include "server/relay/OutboxWorker.h"
#include "server/stats/DashboardPage.h"
#include "server/stats/StatsEndpoint.h"
#include "server/store/SqliteStore.h"
#include "server/store/Store.h"

using namespace velmora;

namespace {

// An empty settingsFile, content or listen means the option was not given, and loadSettings then
// leaves the matter to the defaults or the settings file. Only dataDir starts with a value, the
// folder compiled in.
struct CommandLine {
    std::string dataDir = VELMORA_DATA_DIR;
    std::string settingsFile;
    std::vector<std::string> overrides;
    std::string content;
    std::string listen;
};

Settings loadSettings(const CommandLine& command, const SettingsSchema& schema) {
    // A relative --data is resolved against the working directory once, here, so the default
    // settings path and the folder handed to Settings::load are the same place.
    const std::string dataDir = std::filesystem::absolute(command.dataDir).string();
    std::vector<std::string> overrides = command.overrides;
    // The two short options become ordinary KEY=VALUE overrides behind those of --set: `--content
    // site` turns into "server.content=site". An option given as an empty text counts as not
    // given.
    if (!command.content.empty()) overrides.push_back("server.content=" + command.content);
    if (!command.listen.empty()) overrides.push_back("server.listen=" + command.listen);
    // A path from --settings is used as it stands, so a relative one is looked up from the working
    // directory and not from the data folder.
    const std::string file = command.settingsFile.empty() ? dataDir + "/config/server.toml" : command.settingsFile;
    return Settings::load(schema, file, overrides, dataDir);
}

AgencyServerOptions serverOptions(const Settings& settings) {
    AgencyServerOptions options;
    options.listen = parseListenAddress(settings.text("server.listen"));
    options.threads = static_cast<int>(settings.integer("server.threads"));
    options.connections.headerDeadline =
        std::chrono::seconds(positiveSetting(settings, "server.header_timeout_seconds"));
    options.connections.bodyDeadline = std::chrono::seconds(positiveSetting(settings, "server.body_timeout_seconds"));
    options.connections.perAddress =
        static_cast<std::size_t>(positiveSetting(settings, "server.connections_per_address"));
    options.connections.maxConnections = static_cast<std::size_t>(positiveSetting(settings, "server.max_connections"));
    options.hosting.root = settings.text("server.content");
    options.hosting.maxAgeSeconds = static_cast<int>(settings.integer("hosting.max_age_seconds"));
    options.accessLog = settings.text("server.access_log");
    options.trustedProxies = listSetting(settings, "server.trusted_proxies");
    return options;
}

// The server's own lines (not the access log), one a line on standard error.
ServerLog& serverLog() {
    // Built on first use, which C++ makes safe when several threads get here at once, and kept
    // until the process exits. The outbox thread and the signal thread can therefore log for as
    // long as they run.
    static ServerLog log([](const std::string& line) { std::cerr << line << std::endl; });
    return log;
}

// A plain function holding no state, so it can be handed out as the log callback of the worker,
// the endpoint and the SMTP options with no lifetime to watch.
void logLine(std::string_view line) { serverLog().write(line); }

OutboxWorkerOptions workerOptions(const Settings& settings) {
    OutboxWorkerOptions options;
    options.smtp = smtpOptionsFrom(settings, logLine);
    options.sender = settings.text("mail.sender");
    options.mailbox = settings.text("mail.enquiry_mailbox");
    // The buffer is zeroed and gethostname is told it is one byte shorter, so the name ends in a
    // NUL even when it was cut to fit.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Host and process number together, such as "web1:4711", tell workers on one database apart;
    // process numbers alone can repeat between machines. The worker claims enquiries and marks
    // them sent under this name.
    options.name = std::string(host) + ":" + std::to_string(getpid());
    // The lease is added on top of the SMTP timeout: a timeout of 30 s and a setting of 120 give
    // 150 s, and a longer timeout stretches the lease with it. options.smtp has to be filled in
    // before this line.
    options.leaseSeconds =
        static_cast<int>(options.smtp.timeoutSeconds) + positiveSetting(settings, "outbox.lease_seconds");
    options.retryFirstSeconds = positiveSetting(settings, "outbox.retry_first_seconds");
    options.retryMaxSeconds = positiveSetting(settings, "outbox.retry_max_seconds");
    options.pollSeconds = positiveSetting(settings, "outbox.poll_seconds");
    options.keepSentDays = positiveSetting(settings, "outbox.keep_sent_days");
    options.keepStatsDays = positiveSetting(settings, "stats.keep_days");
    return options;
}

EnquiryEndpointOptions enquiryOptions(const Settings& settings) {
    EnquiryEndpointOptions options;
    options.allowedOrigins = listSetting(settings, "enquiry.allowed_origins");
    options.rateLimit = positiveSetting(settings, "enquiry.rate_limit");
    options.rateWindow = std::chrono::seconds(positiveSetting(settings, "enquiry.rate_window_seconds"));
    return options;
}

StatsEndpointOptions statsOptions(const Settings& settings) {
    StatsEndpointOptions options;
    options.batchesPerMinute = positiveSetting(settings, "stats.batches_per_minute");
    options.allBatchesPerMinute = positiveSetting(settings, "stats.all_batches_per_minute");
    options.namesPerDay = positiveSetting(settings, "stats.names_per_day");
    // The statistics take the same origins as the enquiries; one setting governs both endpoints,
    // so changing it for one changes the other.
    options.allowedOrigins = listSetting(settings, "enquiry.allowed_origins");
    return options;
}

// Everything is a local here, built in order of need: the store comes first because the worker and
// the enquiry endpoint keep references to it, and so it is destroyed last. Whatever throws before
// the signal thread starts unwinds to main, which reports it and returns 1.
int serve(const Settings& settings) {
    // SIGINT and SIGTERM (stop) and SIGHUP (reopen the logs) are taken by one thread; every
    // other thread inherits the blocked mask, so none is interrupted mid-request.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // This must come before the first thread is made, and OutboxWorker starts one in its
    // constructor. A thread made earlier would keep the signals unblocked, and a SIGTERM delivered
    // to it would end the process at once instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the other side has closed then fails with an error the caller can
    // handle, where the default action would end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const std::unique_ptr<Store> store =
        openStore(settings.text("database.url"), positiveSetting(settings, "database.pool_size"));
    AgencyServer server(serverOptions(settings));
    // The worker's thread runs from this line on, so enquiries left from an earlier run can go out
    // before the port is even bound.
    OutboxWorker worker(*store, workerOptions(settings), logLine);
    const auto clientOf = [&server](const HttpRequest& r) { return server.clientOf(r); };
    EnquiryEndpoint enquiries(
        *store, enquiryOptions(settings), clientOf, [&worker] { worker.wake(); }, logLine);
    StatsEndpoint stats(*store, clientOf, statsOptions(settings));
    const auto tokenFile =
        settings.has("stats.token_file") ? std::optional(settings.text("stats.token_file")) : std::nullopt;
    DashboardPage dashboard(*store, DashboardAccess(readDashboardToken(tokenFile, settings.text("stats.token_env"))),
                            clientOf, [&server](const HttpRequest& r) { return server.cameOverTls(r); });
    server.route("POST", "/api/enquiry", [&](const HttpRequest& q, HttpResponse& a) { enquiries.handle(q, a); });
    server.route("POST", "/api/stats", [&](const HttpRequest& q, HttpResponse& a) { stats.handle(q, a); });
    server.route("GET", "/stats", [&](const HttpRequest& q, HttpResponse& a) { dashboard.show(q, a); });
    server.route("POST", "/stats/login", [&](const HttpRequest& q, HttpResponse& a) { dashboard.login(q, a); });
    server.route("POST", "/stats/logout", [&](const HttpRequest& q, HttpResponse& a) { dashboard.logout(q, a); });
    // Megabytes to bytes, widened before the shift: 2048 MB is 2147483648 bytes, one more than a
    // 32-bit int can hold.
    const std::uint64_t minFreeBytes = static_cast<std::uint64_t>(positiveSetting(settings, "server.ready_min_free_mb"))
                                       << 20;
    const std::int64_t maxWait = positiveSetting(settings, "outbox.ready_max_wait_seconds");
    // An empty text means ready, any other text says why not. The checks run in order (database,
    // disk space, outbox) and the first problem found is the one reported.
    server.setReadinessCheck([&store, minFreeBytes, maxWait]() -> std::string {
        try {
            store->check();
            // When the store cannot tell the free space, this check is passed over and does not
            // count as a problem.
            if (const auto free = store->freeBytes(); free && *free < minFreeBytes) {
                return "the database's disk has " + std::to_string(*free >> 20) + " MB free";
            }
            const OutboxState outbox = store->outboxState();
            // With nothing waiting the time waited is 0. Otherwise it is the age of the oldest
            // enquiry in seconds: at a limit of 600, one waiting 600 s still passes and one
            // waiting 601 s is reported.
            const std::int64_t waited = outbox.oldestWaitingSince ? std::time(nullptr) - *outbox.oldestWaitingSince : 0;
            if (waited > maxWait) {
                return "the oldest of " + std::to_string(outbox.waiting) + " enquiries waiting has waited " +
                       std::to_string(waited) + " s to be mailed" +
                       (outbox.lastError.empty() ? std::string() : ": " + outbox.lastError);
            }
            return {};
        } catch (const std::exception& e) {
            // A store that throws makes the server not ready, with the exception's text as the
            // reason.
            return e.what();
        }
    });
    // Binding comes before the signal thread is made: if it throws, no running std::thread is left
    // to be destroyed unjoined, which would terminate the process.
    const int port = server.bind();
    const std::string host = parseListenAddress(settings.text("server.listen")).host;
    logLine("listening on http://" + (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" +
            std::to_string(port));
    if (!isLoopbackHost(host) && listSetting(settings, "server.trusted_proxies").empty()) {
        logLine("warning: " + host +
                " is reachable from other machines and this server speaks no TLS: enquiries and the dashboard's "
                "token would cross the network in the clear; put a TLS proxy in front (server.trusted_proxies) or "
                "listen on 127.0.0.1");
    }

    std::thread signalled([&server, &signals] {
        int signal = 0;
        // SIGHUP reopens the log and waits again; SIGINT, SIGTERM or a failing sigwait leaves the
        // loop and stops the server.
        while (sigwait(&signals, &signal) == 0 && signal == SIGHUP) {
            try {
                server.reopenLogs();
                logLine("reopened the access log");
            } catch (const std::exception& e) {
                // Caught inside the loop, since an exception leaving a thread terminates the
                // process; the thread goes on waiting for signals.
                logLine(std::string("kept the old access log: ") + e.what());
            }
        }
        logLine("stopping (finishing requests in flight)");
        server.stop();
    });
    server.run();
    signalled.join();
    // The worker is stopped after the server, so an enquiry stored by one of the last requests can
    // still wake it. What it has not sent stays in the store for a later run.
    worker.stop();
    logLine("stopped");
    serverLog().flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Velmora's server: hosting, the enquiry relay and usage statistics"};
    CommandLine command;
    cli.add_option("--data", command.dataDir, "Folder holding config/ and content/")->default_str(VELMORA_DATA_DIR);
    cli.add_option("--settings", command.settingsFile, "Settings file (default: DATA/config/server.toml)");
    cli.add_option("--set", command.overrides, "Override one setting for this run: KEY=VALUE (repeatable)");
    cli.add_option("--content", command.content, "Folder to serve (server.content)");
    cli.add_option("--listen", command.listen, "HOST:PORT to listen on (server.listen); port 0 picks a free one");
    std::string backupFile;
    CLI::App* backup = cli.add_subcommand("backup", "Copy the SQLite database, consistent, while the server runs");
    backup->add_option("FILE", backupFile, "Where the copy goes")->required();
    // On --help or a bad option this macro prints the text and returns from main itself, before
    // any settings are read.
    CLI11_PARSE(cli, argc, argv);
    try {
        SettingsSchema schema;
        declareServerSettings(schema);
        declareMailSettings(schema);
        const Settings settings = loadSettings(command, schema);
        // The backup uses the same loaded settings as serving does, so --data, --settings and
        // --set also decide which database is copied. Without the subcommand the program serves.
        if (backup->parsed()) {
            backupSqlite(settings.text("database.url"), backupFile);
            std::cerr << "velmora-server: backed up to " << backupFile << '\n';
            return 0;
        }
        return serve(settings);
    } catch (const std::exception& e) {
        std::cerr << "velmora-server: " << e.what() << '\n';
        return 1;
    }
}
