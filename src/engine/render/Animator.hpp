#pragma once
#include <string>
#include <string_view>

#include "engine/Component.hpp"

namespace orv {

/// Plays named animation clips, cross-fading from one to the next.
class Animator final : public Component {
public:
    /// Starts fading to `clip` over `seconds`.
    void CrossFade(std::string_view clip, float seconds) {
        if (clip == current_) return;
        previous_ = current_;
        current_ = std::string(clip);
        fadeSeconds_ = seconds;
        ++changes_;
    }
    void Play(std::string_view clip) { CrossFade(clip, 0.0f); }
    const std::string& currentClip() const { return current_; }
    const std::string& previousClip() const { return previous_; }
    float fadeSeconds() const { return fadeSeconds_; }
    int changes() const { return changes_; }

private:
    std::string current_;
    std::string previous_;
    float fadeSeconds_ = 0.0f;
    int changes_ = 0;
};

}  // namespace orv
