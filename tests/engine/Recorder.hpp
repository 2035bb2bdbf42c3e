/*
 * Tests give a Journal to one or more Recorder components, let the engine run, and then count the
 * "name.hook" lines it holds. The journal is kept by pointer and not owned, so it must outlive
 * each recorder, its OnDestroy call included.
 */
#pragma once
// A component that writes each hook it receives into a shared journal.
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"

namespace orv::test {

struct Journal {
    std::vector<std::string> lines;
    // Compares whole lines, so the argument needs the prefix as well as the hook.
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : lines) n += l == line;
        return n;
    }
};

class Recorder : public Component {
public:
    explicit Recorder(Journal& j, std::string label = {}) : journal(&j), label_(std::move(label)) {}
    Journal* journal;
    int fixedUpdates = 0;
    int updates = 0;
    void Awake() override { Note("Awake"); }
    void Start() override { Note("Start"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void FixedUpdate(float) override {
        ++fixedUpdates;
        Note("FixedUpdate");
    }
    void Update(float) override {
        ++updates;
        Note("Update");
    }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const std::string& hook) {
        // Without a label the object's name is the prefix: "lobby.Update".
        journal->lines.push_back((label_.empty() ? gameObject().name() : label_) + "." + hook);
    }
    std::string label_;
};

}  // namespace orv::test
