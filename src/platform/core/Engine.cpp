/*
 * Drives an app run frame by frame: step() advances the clock, then runs services, queued
 * start-ups, per-frame steps and waiting sequences, with settle() after each phase so that
 * deferred scene changes happen between phases. Components enter through queueStart(),
 * registerFrameStep() and startSequence(), and leave through forget() and endSequencesOf().
 * Callbacks may do this while a list is being walked, so the walks over steps and sequences go by
 * index up to a fixed count, removal only blanks or marks an entry, and sweeping waits until the
 * walk is over. A std::exception from a start-up, step or sequence becomes a log line and the
 * frame goes on.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <chrono>

#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"

namespace velmora {

namespace {
// Frame time accumulates in double; this absorbs its rounding when a wait is compared.
constexpr double kTimeSlack = 1e-9;
}  // namespace

Engine::Engine() : scenes_(std::make_unique<SceneManager>(*this)) {}

// The scenes go first, while the sequences and queues still exist for forget() and
// endSequencesOf(). Those members are declared after scenes_, so the default order would destroy
// them before it.
Engine::~Engine() { scenes_.reset(); }

void Engine::addFrameService(Phase phase, std::function<void()> service) {
    (phase == Phase::Feed ? feedServices_ : asyncServices_).push_back(std::move(service));
}

void Engine::addWorkUnderWay(std::function<bool()> underWay) { workUnderWay_.push_back(std::move(underWay)); }

void Engine::step(double seconds) {
    using Clock = std::chrono::steady_clock;
    auto mark = timingPhases_ ? Clock::now() : Clock::time_point{};
    const auto lap = [&mark, this] {
        if (!timingPhases_) return 0.0;
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - mark).count();
        mark = now;
        return elapsed;
    };
    ++frame_;
    deltaTime_ = seconds;
    time_ += seconds;
    for (auto& service : feedServices_) guard("frame service", service);
    settle();
    // Taken after settle(), so deferred scene work counts towards the phase that asked for it.
    // With timing off, lap() gives 0.
    stepTimes_.feed = lap();
    runStartups();
    settle();
    stepTimes_.startups = lap();
    runFrameSteps();
    settle();
    stepTimes_.frameSteps = lap();
    resumeDueSequences();
    settle();
    stepTimes_.sequences = lap();
    for (auto& service : asyncServices_) guard("frame service", service);
    scenes_->completeAsync();
    settle();
    resumeDueSequences(true);
    settle();
    stepTimes_.async = lap();
}

double Engine::secondsUntilDue() const {
    constexpr double kNothing = 1e9;
    const bool working =
        std::any_of(workUnderWay_.begin(), workUnderWay_.end(), [](const auto& underWay) { return underWay(); });
    // Work under way caps the answer at one frame: a sequence due in 0.5 s still gives 1/60, one
    // due in 0.005 s gives 0.005.
    double soonest = working ? 1.0 / 60 : kNothing;
    for (const auto& r : sequences_) {
        // An ended entry can stay listed until the next sweep with its coroutine already
        // destroyed, so its promise must not be read.
        if (r->ended) continue;
        const Wait& wait = r->sequence.promise().wait;
        switch (wait.kind) {
            case Wait::Kind::Frame:
                return 0;
            case Wait::Kind::Seconds:
                soonest = std::min(soonest, std::max(0.0, r->wakeTime - time_));
                break;
            case Wait::Kind::Operation:
                if (wait.operation == nullptr || wait.operation->isDone()) return 0;
                soonest = std::min(soonest, 1.0 / 60);
                break;
        }
    }
    return soonest;
}

void Engine::settle() { scenes_->settle(); }

void Engine::reportFailure(std::string_view where, std::string_view what) {
    log_.write(std::string(where) + " failed: " + std::string(what));
}

void Engine::queueStart(Component& component) {
    if (component.startQueued_ || component.started_) return;
    component.startQueued_ = true;
    startQueue_.push_back({&component, frame_});
}

void Engine::runStartups() {
    // Components enabled during this phase wait for the next frame.
    std::vector<QueuedStart> ready;
    std::vector<QueuedStart> later;
    // A component queued during frame 7 starts in frame 8. Start-ups that queue others add to
    // startQueue_, not to the list being walked.
    for (const QueuedStart& q : startQueue_) (q.frame < frame_ ? ready : later).push_back(q);
    startQueue_ = std::move(later);
    for (const QueuedStart& q : ready) {
        Component* c = q.component;
        if (c == nullptr) continue;
        // Cleared even if the start-up is skipped below, so a component that is inactive at its
        // turn can be queued again later.
        c->startQueued_ = false;
        if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled()) continue;
        // Set before the call, so an onStart() that throws is not retried and the component still
        // gets its per-frame steps.
        c->started_ = true;
        ++activity_;
        guard(c->typeName() + " start-up", [c] { c->onStart(); });
    }
}

void Engine::registerFrameStep(Component& component) {
    if (!steplessTypes_.contains(typeid(component))) frameSteps_.push_back(&component);
}

// Whether a component steps is a matter of its type: once one of a type turns out to have no
// step of its own, none of that type is asked again, started or not.
void Engine::leaveOutSteplessType(const std::type_info& type) {
    steplessTypes_.insert(type);
    for (Component*& c : frameSteps_) {
        if (c != nullptr && typeid(*c) == type) c = nullptr;
    }
    frameStepsNeedSweep_ = true;
}

void Engine::runFrameSteps() {
    // Components registered during this pass lie beyond the count and first step in the next
    // frame.
    const std::size_t count = frameSteps_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = frameSteps_[i];
        if (c == nullptr || !c->started_ || !c->isActiveAndEnabled()) continue;
        try {
            c->onFrame();
        } catch (const std::exception& e) {
            reportFailure(c->typeName() + " per-frame step", e.what());
        }
        // A component the step destroyed is forgotten already.
        if (frameSteps_[i] == c && c->stepless_) leaveOutSteplessType(typeid(*c));
    }
    if (frameStepsNeedSweep_) {
        std::erase(frameSteps_, nullptr);
        frameStepsNeedSweep_ = false;
    }
}

void Engine::forget(Component& component) {
    for (auto& q : startQueue_) {
        if (q.component == &component) q.component = nullptr;
    }
    auto it = std::find(frameSteps_.begin(), frameSteps_.end(), &component);
    if (it != frameSteps_.end()) {
        *it = nullptr;
        frameStepsNeedSweep_ = true;
    }
}

SequenceId Engine::startSequence(Component& owner, Sequence sequence, std::string_view name) {
    if (!owner.object().activeInHierarchy()) {
        throw Error("cannot start " + std::string(name) + ": " + owner.object().path() + " is inactive");
    }
    auto r = std::unique_ptr<Running>(
        new Running{nextSequenceId_++, &owner, std::move(sequence), owner.typeName() + "." + std::string(name)});
    // The entry lives on the heap, so this reference holds even if the first step starts more
    // sequences and the vector grows.
    Running& running = *r;
    sequences_.push_back(std::move(r));
    ++owner.liveSequences_;
    if (!advance(running)) end(running);
    return running.id;
}

bool Engine::advance(Running& r) {
    ++activity_;
    // While this is set, end() only marks the entry: destroying a coroutine from inside its own
    // step would pull its frame away. The caller ends it again once this returns false.
    r.running = true;
    r.sequence.handle().resume();
    r.running = false;
    if (r.ended) return false;
    auto& promise = r.sequence.promise();
    if (promise.error) {
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& e) {
            reportFailure(r.name, e.what());
        }
        return false;
    }
    if (r.sequence.finished()) return false;
    r.wakeFrame = frame_ + 1;
    // Counts from the current clock, not from the previous wake time. With 0.1 s frames, a 0.25 s
    // wait begun at 1.0 wakes at 1.3, and a second one then runs to 1.55.
    if (promise.wait.kind == Wait::Kind::Seconds) r.wakeTime = time_ + promise.wait.seconds;
    return true;
}

void Engine::end(Running& r) {
    // May run twice for one sequence. The owner is touched only the first time, as it may be gone
    // by the second.
    if (!r.ended) {
        r.ended = true;
        --r.owner->liveSequences_;
        sequencesNeedSweep_ = true;
    }
    // A sequence that ends its own owner is destroyed once its step has returned.
    if (!r.running) r.sequence.destroy();
}

bool Engine::due(const Running& r) const {
    if (r.ended || frame_ < r.wakeFrame) return false;
    const Wait& wait = r.sequence.promise().wait;
    switch (wait.kind) {
        case Wait::Kind::Frame:
            return true;
        case Wait::Kind::Seconds:
            return time_ + kTimeSlack >= r.wakeTime;
        case Wait::Kind::Operation:
            return wait.operation == nullptr || wait.operation->isDone();
    }
    return false;
}

bool Engine::finishedWaiting(const Running& r) const {
    if (r.ended) return false;
    const Wait& wait = r.sequence.promise().wait;
    // Work that finishes in the frame it was asked for goes on in that frame too.
    return wait.kind == Wait::Kind::Operation && (wait.operation == nullptr || wait.operation->isDone());
}

void Engine::resumeDueSequences(bool finishedWorkOnly) {
    const std::size_t count = sequences_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Running& r = *sequences_[i];
        // The late pass ignores wakeFrame, so a sequence can move on twice in one frame when its
        // operation finishes there.
        if (finishedWorkOnly ? !finishedWaiting(r) : !due(r)) continue;
        if (!advance(r)) end(r);
    }
    sweep();
}

void Engine::sweep() {
    if (!sequencesNeedSweep_) return;
    std::erase_if(sequences_, [](const std::unique_ptr<Running>& r) { return r->ended && !r->running; });
    sequencesNeedSweep_ = false;
}

void Engine::stopSequence(SequenceId id) {
    for (auto& r : sequences_) {
        if (r->id == id && !r->ended) {
            end(*r);
            return;
        }
    }
}

bool Engine::isRunning(SequenceId id) const {
    return std::any_of(sequences_.begin(), sequences_.end(),
                       [id](const std::unique_ptr<Running>& r) { return r->id == id && !r->ended; });
}

void Engine::endSequencesOf(Component& owner) {
    // The live count spares owners without sequences a walk through the whole list.
    if (owner.liveSequences_ == 0) return;
    for (auto& r : sequences_) {
        if (r->owner == &owner && !r->ended) end(*r);
    }
}

}  // namespace velmora
