#pragma once
// The frame loop, its clock, the sequence scheduler and the services of one app run.
//
// Order inside one frame (step):
//   1. the clock advances by the frame time;
//   2. frame services that feed the scene (tracking reports, fixed physics steps);
//   3. start-ups of components first enabled before this frame began;
//   4. per-frame steps of started, active and enabled components, in creation order;
//   5. timed sequences that are due, in the order they began to wait;
//   6. completed asynchronous work (web responses, scene loads, mail outcomes), and at once
//      the sequences that waited for work finished there, so a sequence's next step never
//      lags a frame behind what it waited for;
// then the host draws, when it has a window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Log.h"
#include "platform/core/Sequence.h"
#include "platform/core/Services.h"

namespace velmora {

class SceneManager;

class Engine {
public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    [[nodiscard]] Log& log() { return log_; }
    [[nodiscard]] Services& services() { return services_; }
    [[nodiscard]] SceneManager& scenes() { return *scenes_; }

    // Seconds of frame time since the engine began, and of the current frame.
    [[nodiscard]] double time() const { return time_; }
    [[nodiscard]] double deltaTime() const { return deltaTime_; }
    [[nodiscard]] std::uint64_t frame() const { return frame_; }

    // Runs one frame of `seconds` frame time.
    void step(double seconds);

    // Where the last step spent its time, in seconds: what a frame record shows. Measured
    // only once asked for: reading the clock between phases is a good part of a still
    // scene's step.
    struct StepTimes {
        double feed = 0, startups = 0, frameSteps = 0, sequences = 0, async = 0;
    };
    void timePhases(bool on) { timingPhases_ = on; }
    [[nodiscard]] const StepTimes& lastStepTimes() const { return stepTimes_; }

    // Grows whenever something ran that may change what is drawn: a start-up, a sequence's
    // step, a scene load, or a component or service that says so (a video frame, a moving
    // strip, a tracked camera). A window draws again only when it has grown.
    [[nodiscard]] std::uint64_t activity() const { return activity_; }
    void markActive() { ++activity_; }
    // Seconds of frame time until a waiting sequence is due: 0 when one waits for the next
    // frame or for work already finished, one frame's worth while one waits for work still
    // under way or a service has work under way, and a large number when nothing waits.
    [[nodiscard]] double secondsUntilDue() const;
    // Carries out work that waits for a safe point (a scene change asked for inside a
    // callback). The frame loop calls it after each phase; hosts call it after input.
    void settle();

    enum class Phase { Feed, Async };
    // A frame service called in its phase every frame (physics, tracking, web polling).
    void addFrameService(Phase phase, std::function<void()> service);
    // Work a service carries on between frames with nobody waiting for it (pictures being
    // decoded): while `underWay` says so, frames keep coming so that it is picked up.
    void addWorkUnderWay(std::function<bool()> underWay);

    // Runs `action` as one callback: an exception becomes one line in the log.
    template <class F>
    void guard(std::string_view where, F&& action) {
        try {
            action();
        } catch (const std::exception& e) {
            reportFailure(where, e.what());
        }
    }
    void reportFailure(std::string_view where, std::string_view what);

    // Sequence scheduling, used through Component.
    SequenceId startSequence(Component& owner, Sequence sequence, std::string_view name);
    void stopSequence(SequenceId id);
    [[nodiscard]] bool isRunning(SequenceId id) const;
    void endSequencesOf(Component& owner);

    // Lifecycle bookkeeping, used by SceneObject and Scene.
    void queueStart(Component& component);
    void registerFrameStep(Component& component);
    void forget(Component& component);

private:
    struct Running {
        SequenceId id;
        Component* owner;
        Sequence sequence;
        std::string name;
        std::uint64_t wakeFrame = 0;
        double wakeTime = 0;
        bool running = false;
        bool ended = false;
    };

    void runStartups();
    void runFrameSteps();
    void leaveOutSteplessType(const std::type_info& type);
    // All due sequences, or only those whose awaited operation has finished.
    void resumeDueSequences(bool finishedWorkOnly = false);
    bool due(const Running& r) const;
    bool finishedWaiting(const Running& r) const;
    // Runs one step of a sequence; false when it has ended.
    bool advance(Running& r);
    void end(Running& r);
    void sweep();

    Log log_;
    Services services_;
    std::unique_ptr<SceneManager> scenes_;
    double time_ = 0;
    double deltaTime_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t activity_ = 0;
    StepTimes stepTimes_;
    bool timingPhases_ = false;
    SequenceId nextSequenceId_ = 1;
    std::vector<std::unique_ptr<Running>> sequences_;
    bool sequencesNeedSweep_ = false;
    struct QueuedStart {
        Component* component;
        std::uint64_t frame;
    };
    std::vector<QueuedStart> startQueue_;
    std::vector<Component*> frameSteps_;
    std::unordered_set<std::type_index> steplessTypes_;
    bool frameStepsNeedSweep_ = false;
    std::vector<std::function<void()>> feedServices_;
    std::vector<std::function<void()>> asyncServices_;
    std::vector<std::function<bool()>> workUnderWay_;
};

template <class T>
T& Component::service() const {
    return engine().services().get<T>();
}

}  // namespace velmora
