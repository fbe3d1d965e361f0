/*
 * Records each hook as text such as "a:frame@2", label, call and engine frame number, so that a
 * test can compare a whole run as one list.
 */
#pragma once
// A component that writes each lifecycle call into a shared journal, for order tests.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace velmora::testing {

struct Journal {
    std::vector<std::string> entries;
    void add(const std::string& e) { entries.push_back(e); }
    // Hands over the entries and leaves the journal empty, so a later take() returns just what
    // came after.
    std::vector<std::string> take() { return std::exchange(entries, {}); }
};

class Probe : public Component {
public:
    Probe() = default;
    Probe(Journal& j, std::string l) : journal(&j), label(std::move(l)) {}
    // Not owned: the journal must outlive the probe, whose onDestroy still writes to it. Null
    // means nothing is recorded.
    Journal* journal = nullptr;
    std::string label;
    bool throwInFrame = false;

protected:
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onStart() override { note("start"); }
    void onFrame() override {
        note("frame");
        // Thrown after the note, so the failing frame still appears in the journal.
        if (throwInFrame) throw Error("frame step broke");
    }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

private:
    void note(const std::string& what) {
        if (journal) journal->add(label + ":" + what + "@" + std::to_string(engine().frame()));
    }
};

}  // namespace velmora::testing
