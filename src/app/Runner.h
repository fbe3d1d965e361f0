#pragma once
// The headless runner: runs scenes on the fixed clock from a line-based scenario and
// prints a transcript, one event a line, each starting with its channel word:
//   log:     the engine's log lines        url:    an address handed to the system
//   stat:    a usage-statistics event      mail:   a mail handed to the mail client
//   request: a web request sent            scene:  a scene that finished loading
//   state:   a `dump` line                 value:  a `get` answer
//   error:   why the scenario cannot go on (the run then exits non-zero)
// The commands are documented in README.md ("The headless runner").
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/App.h"

namespace velmora {

class Transcript {
public:
    explicit Transcript(std::ostream& out) : out_(out) {}
    void write(std::string_view channel, std::string_view text);
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    // The platform's outputs, each written on its channel.
    [[nodiscard]] Observers observers();

private:
    std::ostream& out_;
    std::vector<std::string> lines_;
};

struct RunOptions {
    double frameSeconds = 1.0 / 60.0;
    std::string screenshotDir;
};

class Runner {
public:
    Runner(App& app, Transcript& transcript, RunOptions options);
    // Runs a scenario file: 0 when it ran to its end, 1 when an `expect` failed,
    // 2 when a command could not be carried out.
    int runFile(const std::string& path);
    int runText(const std::string& text);

    // Extra commands a host adds (the window adds `screenshot NAME`).
    using Command = std::function<void(const std::string& argument)>;
    void addCommand(std::string name, Command command);

private:
    void execute(const std::string& command, const std::string& argument);
    void frames(long count);
    Scene& scene();

    App& app_;
    Transcript& transcript_;
    RunOptions options_;
    bool quit_ = false;           // `back` at the top of the app: the run ends there
    std::size_t expectFrom_ = 0;  // transcript lines before this were matched already
    std::vector<std::pair<std::string, Command>> extra_;
};

}  // namespace velmora
