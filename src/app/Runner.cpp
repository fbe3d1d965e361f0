/*
 * Runs a scenario, a text with one command per line, against the app and records what happens in a
 * Transcript. runText() cuts each line into command and argument, and execute() acts on the scene,
 * steps the engine or searches the lines already written. The Transcript's observers put logs,
 * requests and mails into the same list, so `expect` can check them beside the runner's own
 * output. Failures travel as exceptions and become the exit code.
 */
#include "app/Runner.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/Inspect.h"
#include "app/Naming.h"
#include "app/Platform.h"
#include "platform/core/SceneManager.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

// A command that cannot be carried out ends the run with exit code 2.
struct ScenarioError : Error {
    using Error::Error;
};
// An `expect` that did not hold ends the run with exit code 1.
struct ExpectFailed : Error {
    using Error::Error;
};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole word must be a finite number. "12px" fails because stod stops after two characters,
// "1e999" because stod throws, and "inf" because it parses but is not finite.
double number(const std::string& text, const char* what) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(value)) {
        throw ScenarioError(std::string(what) + " \"" + text + "\" is not a number");
    }
    return value;
}

// Zero passes; a negative number or one beyond 32 bits does not.
long count(const std::string& text, const char* what) {
    const auto parsed = tryParseInt32(text);
    if (!parsed || *parsed < 0) throw ScenarioError(std::string(what) + " \"" + text + "\" is not a count");
    return *parsed;
}

// "OBJECT ... LAST": everything before the last word, and the last word.
std::pair<std::string, std::string> splitLast(const std::string& argument, const char* usage) {
    // Cutting at the last blank lets object names hold blanks: "Main Menu/Title text" gives "Main
    // Menu/Title" and "text".
    const auto space = argument.find_last_of(' ');
    if (space == std::string::npos) throw ScenarioError(std::string("expected ") + usage);
    return {argument.substr(0, space), argument.substr(space + 1)};
}

// Accepts either the object with the ScrollRect or the content object it scrolls. For the latter
// it walks the whole scene for a ScrollRect whose content is this very object.
ScrollRect& scrollRectOf(const Scene& scene, SceneObject& strip) {
    if (auto* own = strip.get<ScrollRect>()) return *own;
    ScrollRect* found = nullptr;
    scene.forEachObject([&](SceneObject& o) {
        if (auto* scroll = o.get<ScrollRect>(); scroll && scroll->content && &scroll->content->object() == &strip) {
            found = scroll;
        }
    });
    return need(found, strip.path() + "'s scroll view");
}

}  // namespace

// Makes one line such as "stat: opened", which `expect` later compares as a whole. The flush lets
// a reader see each line at once, even if the run ends abruptly.
void Transcript::write(std::string_view channel, std::string_view text) {
    std::string line(channel);
    line += ": ";
    line += text;
    out_ << line << '\n' << std::flush;
    lines_.push_back(std::move(line));
}

// The callbacks hold `this`, so the Transcript must outlive whatever keeps these observers.
Observers Transcript::observers() {
    Observers o;
    o.log = [this](std::string_view line) { write("log", line); };
    o.requestSent = [this](const std::string& url) { write("request", "GET " + url); };
    o.urlOpened = [this](const std::string& url) { write("url", url); };
    o.statRecorded = [this](const std::string& name) { write("stat", name); };
    o.mailSent = [this](const std::string& summary) { write("mail", summary); };
    o.sceneLoaded = [this](const std::string& name) { write("scene", name); };
    return o;
}

Runner::Runner(App& app, Transcript& transcript, RunOptions options)
    : app_(app), transcript_(transcript), options_(std::move(options)) {}

// Built-in commands are matched first, so an added command cannot replace one; of two added under
// the same name, the first runs.
void Runner::addCommand(std::string name, Command command) { extra_.emplace_back(std::move(name), std::move(command)); }

int Runner::runFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        transcript_.write("error", "cannot read scenario " + path);
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return runText(text.str());
}

int Runner::runText(const std::string& text) {
    std::istringstream in(text);
    int lineNumber = 0;
    // `back` can set quit_, which ends the run after that line with code 0. The loop does not
    // clear it, so a later text would run no lines.
    for (std::string line; !quit_ && std::getline(in, line);) {
        ++lineNumber;
        // getline removes only the line feed, so a file with Windows line ends would leave a
        // carriage return in the argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        const auto space = line.find(' ');
        const std::string command = line.substr(0, space);
        std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        // Only `type` keeps its blanks; elsewhere a trailing comment or blank is dropped.
        if (command != "type" && command != "expect") {
            // "10 # warm up" becomes "10", while a '#' with no blank before it stays. `expect`
            // skips this too, as its argument must equal a full transcript line.
            if (const auto hash = argument.find(" #"); hash != std::string::npos) argument.resize(hash);
            while (!argument.empty() && (argument.back() == ' ' || argument.back() == '\t')) argument.pop_back();
        }
        // ExpectFailed has to be caught before the wider type, or a failed `expect` would end with
        // 2 like a command that could not run.
        try {
            execute(command, argument);
        } catch (const ExpectFailed& e) {
            transcript_.write("error", "line " + std::to_string(lineNumber) + ": " + e.what());
            return 1;
        } catch (const std::exception& e) {
            transcript_.write("error", "line " + std::to_string(lineNumber) + ": " + e.what());
            return 2;
        }
    }
    return 0;
}

Scene& Runner::scene() {
    if (!app_.engine().scenes().hasScene()) throw ScenarioError("no scene is loaded (use `load NAME`)");
    return app_.engine().scenes().current();
}

void Runner::frames(long n) {
    // Each frame has the same length, whatever time it really takes.
    for (long i = 0; i < n; ++i) app_.engine().step(options_.frameSeconds);
}

void Runner::execute(const std::string& command, const std::string& argument) {
    Engine& engine = app_.engine();
    const ComponentRegistry& registry = app_.registry();
    if (command == "load") {
        if (argument.empty()) throw ScenarioError("expected load NAME");
        engine.scenes().load(argument);
    } else if (command == "frames") {
        frames(count(argument, "frames"));
    } else if (command == "seconds") {
        // Runs whole frames until the time is reached, so it may overshoot: 0.05 seconds with
        // frames of 0.02 takes three. The small tolerance keeps rounding in the clock from adding
        // a frame. Zero or less runs none.
        const double until = engine.time() + number(argument, "seconds");
        while (engine.time() + 1e-9 < until) frames(1);
    } else if (command == "press") {
        SceneObject& object = resolveObject(scene(), registry, argument, Candidates::PressableButtons);
        need(object.get<Button>(), object.path() + "'s button").press();
        engine.settle();
    } else if (command == "back") {
        if (Button* button = backButton(scene())) {
            button->press();
            engine.settle();
        } else {
            // Without a back button there is nowhere left to go, so the scenario ends here and its
            // remaining lines are not run.
            transcript_.write("state", "quit");
            quit_ = true;
        }
    } else if (command == "type") {
        // Everything after the one space behind the field is the text, blanks kept.
        const auto space = argument.find(' ');
        // Cut at the first blank, so here the field's name cannot hold one. With no blank at all
        // the text is empty, which clears the field.
        const std::string name = argument.substr(0, space);
        SceneObject& object = resolveObject(scene(), registry, name, Candidates::InputFields);
        need(object.get<InputField>(), object.path() + "'s input field").text =
            space == std::string::npos ? "" : argument.substr(space + 1);
    } else if (command == "drag") {
        const auto w = words(argument);
        if (w.size() < 3) throw ScenarioError("expected drag OBJECT DX FRAMES");
        // Taken apart from the end, so the name may hold blanks: "My List -300 10" gives 10
        // frames, then -300, then "My List".
        const auto [rest, framesText] = splitLast(argument, "drag OBJECT DX FRAMES");
        const auto [name, dxText] = splitLast(rest, "drag OBJECT DX FRAMES");
        const double dx = number(dxText, "drag distance");
        // At least one step, since the distance is divided by this: -300 over 10 frames moves -30
        // before each frame, and 0 frames moves it all before one.
        const long steps = std::max(1L, count(framesText, "drag frames"));
        SceneObject& strip = resolveObject(scene(), registry, name, Candidates::ScrollStrips);
        ScrollRect& scroll = scrollRectOf(scene(), strip);
        scroll.beginDrag();
        for (long i = 0; i < steps; ++i) {
            scroll.dragBy(static_cast<float>(dx / static_cast<double>(steps)), 0);
            frames(1);
        }
        scroll.endDrag();
        engine.settle();
    } else if (command == "network") {
        app_.platform().setReachability(argument);
    } else if (command == "track") {
        const auto [name, status] = splitLast(argument, "track NAME STATUS");
        const auto value = tryParseInt32(status);
        if (!value || *value < 0 || *value > 4) throw ScenarioError("a tracking status is 0 to 4, not " + status);
        app_.platform().reportTracking(name, *value);
        engine.settle();
    } else if (command == "targets") {
        scene().forEachObject([&](SceneObject& o) {
            for (const ImageTarget* target : o.collectAll<ImageTarget>()) {
                // Writes a target only at the object that owns it, so one that collectAll also
                // returns for another object is not listed twice.
                if (&target->object() == &o) transcript_.write("target", target->targetName + " " + target->image);
            }
        });
    } else if (command == "call") {
        const auto space = argument.find(' ');
        const std::string action = argument.substr(0, space);
        const auto dot = action.find('.');
        if (dot == std::string::npos) throw ScenarioError("expected call Type.Action [ARGUMENT]");
        Component& component = resolveComponent(scene(), action.substr(0, dot));
        const ComponentType* type = registry.typeOf(component);
        const ActionInfo* info = type ? type->action(action.substr(dot + 1)) : nullptr;
        if (info == nullptr) throw ScenarioError(action.substr(0, dot) + " has no action " + action.substr(dot + 1));
        ActionArgument value;
        // Checked before the argument is cut out below: with no blank, space + 1 wraps round to 0
        // and the action's own name would be taken as its argument. An action that takes nothing
        // ignores extra text.
        if (info->takes != ActionInfo::Takes::Nothing && space == std::string::npos) {
            throw ScenarioError(action + " needs an argument");
        }
        if (info->takes == ActionInfo::Takes::Number) {
            const auto parsed = tryParseInt32(argument.substr(space + 1));
            if (!parsed) throw ScenarioError(action + ": the argument must be a whole number");
            value.number = *parsed;
        }
        if (info->takes == ActionInfo::Takes::Text) value.text = argument.substr(space + 1);
        engine.guard(action, [&] { info->call(component, value); });
        engine.settle();
    } else if (command == "get") {
        const auto [name, property] = splitLast(argument, "get OBJECT PROPERTY");
        // "@Type" without a dot is the component itself, so the property is one of its fields;
        // "@Type.field" goes on to the object which that field refers to.
        if (name.size() > 1 && name.front() == '@' && name.find('.') == std::string::npos) {
            transcript_.write("value", componentField(resolveComponent(scene(), name.substr(1)), property, registry));
        } else {
            SceneObject& object = resolveObject(scene(), registry, name, Candidates::AnyObject);
            transcript_.write("value", objectProperty(object, property, registry));
        }
    } else if (command == "dump") {
        for (const std::string& line : dumpScene(scene())) transcript_.write("state", line);
    } else if (command == "expect") {
        const auto& lines = transcript_.lines();
        // Starts behind the last match, so expected lines must come in order, others may lie
        // between them, and the same line expected twice must have been written twice. It looks
        // only at what is already there and runs no frames to wait for more.
        for (std::size_t i = expectFrom_; i < lines.size(); ++i) {
            if (lines[i] == argument) {
                expectFrom_ = i + 1;
                return;
            }
        }
        throw ExpectFailed("expected \"" + argument + "\" in the transcript after line " + std::to_string(expectFrom_));
    } else {
        for (const auto& [name, extra] : extra_) {
            if (name == command) {
                extra(argument);
                return;
            }
        }
        throw ScenarioError("unknown command \"" + command + "\"");
    }
}

}  // namespace velmora
