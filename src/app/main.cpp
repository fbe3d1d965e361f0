// velmora: the showcase app. `velmora` opens the window on the embedded default content;
// `velmora run SCENARIO` runs scenes headless and prints a transcript; `velmora
// target-score IMAGE...` rates pictures as printed targets.
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/App.h"
#include "app/AppWindow.h"
#include "app/Check.h"
#include "app/LiveReload.h"
#include "app/Modules.h"
#include "app/Platform.h"
#include "app/Runner.h"
#include "app/Schema.h"
#include "app/Screenshots.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"
#include "platform/gfx/WindowLoop.h"
#include "platform/tracking/camera/TargetScore.h"

using namespace velmora;

namespace {

// Each object uses the ones built before it, and they are destroyed in reverse, so the transcript
// outlasts the app that reports to it. The runner's result becomes the exit code.
int runHeadless(const AppOptions& options, const std::string& scenario, const RunOptions& runOptions) {
    Transcript transcript(std::cout);
    App app(options, App::Mode::Headless, transcript.observers());
    Runner runner(app, transcript, runOptions);
    // Built even for an empty folder: the command is then still known to the runner, and scenarios
    // that use it run unchanged.
    Screenshots screenshots(app, runOptions.screenshotDir);
    screenshots.addTo(runner);
    return runner.runFile(scenario);
}

// The app in a window, on the real clock, starting at the menu.
int runWindowed(const AppOptions& options, bool watch, WindowLoopOptions loop) {
    Observers observers;
    // Log lines go to stderr here, whereas a headless run prints them on stdout as part of its
    // transcript.
    observers.log = [](std::string_view line) { std::cerr << line << '\n'; };
    App app(options, App::Mode::Window, observers);
    WindowOptions windowOptions = appWindowOptions(app);
    const auto window = Window::open(windowOptions);
    if (window->context().driver() == "offscreen")
        std::cerr
            << "No display: the window is drawn off-screen. Run the app under a display (or xvfb-run -a) to see it.\n";
    // Loaded before the loop starts, so a menu that fails to load ends the program through main's
    // catch.
    app.engine().scenes().load("Menu");
    // The engine times its phases only when a statistics file was asked for.
    app.engine().timePhases(!loop.frameStatsFile.empty());
    // Points into the app, which stays alive until runWindow has returned.
    loop.pictures = &app.pictureBudget();
    if (!watch) return runWindow(app.engine(), *window, loop);
    // A local of this function, held by reference in the callback, so the loop has to run inside
    // this scope; that is why runWindow is called a second time below.
    LiveReload reload(app);
    loop.eachFrame = [&reload] { reload.poll(); };
    return runWindow(app.engine(), *window, loop);
}

}  // namespace

// Declares the options, parses them, then hands over to one mode. The parser writes straight into
// the local variables bound to it, so these are declared before the parse and read only after it.
int main(int argc, char** argv) {
    CLI::App cli{"Velmora showcase app"};
    AppOptions options;
    // The default string is for the help text only; without --data, dataDir keeps the value
    // AppOptions gave it.
    cli.add_option("--data", options.dataDir, "Folder holding scenes/, content/ and config/")
        ->default_str(defaultDataDir());
    cli.add_option("--settings", options.settingsFile, "Settings file (default: DATA/config/settings.toml)");
    cli.add_option("--content", options.contentFile, "The agency's content file (default: DATA/content/agency.toml)");
    cli.add_option("--set", options.overrides, "Override one setting for this run: KEY=VALUE (repeatable)");
    auto* camera =
        cli.add_option("--camera", options.camera, "Track the printed targets in this V4L2 camera's pictures");
    // The file must exist when the command line is parsed, and giving it together with --camera is
    // a parse error.
    cli.add_option("--camera-file", options.cameraFile, "Track the printed targets in this video file instead")
        ->check(CLI::ExistingFile)
        ->excludes(camera);

    bool watch = false;
    cli.add_flag("--watch", watch,
                 "Reload the current scene when a scene, template, setting or content file changes; a failed "
                 "reload keeps the running scene and shows why");
    WindowLoopOptions loop;
    cli.add_option("--frame-stats", loop.frameStatsFile,
                   "In the window: write each frame's duration, where its time went and the decoded pictures held "
                   "to this file (CSV)");

    auto* run = cli.add_subcommand("run", "Run a scenario headless on the fixed clock and print its transcript");
    std::string scenario;
    RunOptions runOptions;
    run->add_option("SCENARIO", scenario, "Scenario file")->required();
    // Zero and negative values are refused, since the fixed clock has to move forward. With --dt
    // 0.02, 50 frames make one second of scene time.
    run->add_option("--dt", runOptions.frameSeconds, "Seconds of frame time per frame")
        ->check(CLI::PositiveNumber)
        ->default_str("1/60");  // shown only: a default passed through text would not be exactly 1/60
    run->add_option("--screenshot-dir", runOptions.screenshotDir,
                    "Write the PNGs of `screenshot NAME` commands into this folder (without it they are skipped)");

    auto* score = cli.add_subcommand("target-score", "Rate reference pictures as printed targets, 0-100, with advice");
    std::vector<std::string> images;
    score->add_option("IMAGE", images, "Picture files")->required()->check(CLI::ExistingFile);

    auto* check = cli.add_subcommand("check",
                                     "Load every scene, template, setting and asset of the data folder and "
                                     "print each problem; exit 1 when there is one");
    // Bound to the same variable as --data, so "check DIR" and "--data DIR check" look at the same
    // folder.
    check->add_option("DATA", options.dataDir, "Data folder (default: the one given by --data)");
    auto* schema = cli.add_subcommand("schema", "Print the JSON Schema of scene files, from the component registry");

    // Returns from main on a parse error, and also after --help, with the exit code CLI11 gives;
    // no app has been built by then.
    CLI11_PARSE(cli, argc, argv);
    try {
        // No subcommand is required: when none of these was given, control falls through to the
        // window.
        if (run->parsed()) return runHeadless(options, scenario, runOptions);
        if (score->parsed()) return targetScore(images, std::cout);
        if (check->parsed()) return checkContent(options, std::cout);
        if (schema->parsed()) {
            // The schema needs the registered types alone, so no App is built and no data folder
            // is read. The types must be registered before sceneSchema walks them.
            ComponentRegistry registry;
            registerAllComponents(registry);
            std::cout << sceneSchema(registry);
            return 0;
        }
        return runWindowed(options, watch, loop);
    } catch (const std::exception& e) {
        // Errors go to stderr, which keeps a redirected transcript or schema free of them. The
        // code 2 is the one runFile also uses for a command that could not be carried out.
        std::cerr << "velmora: " << e.what() << '\n';
        return 2;
    }
}
