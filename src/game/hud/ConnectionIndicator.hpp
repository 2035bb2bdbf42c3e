#pragma once
// The link's health on the HUD, always in view while in a session: ping and loss with a
// signal-bar shape and a word ("OK", "WEAK", "POOR", "RECONNECTING") so it reads without
// colour, and the warning colour past the thresholds. F3 (or the setting Netgraph) opens the
// netgraph below it: frame time and frames per second, round trip, jitter, loss, gaps between
// the relay's datagrams, bytes in and out per second, and a strip of recent round trips.
#include <deque>
#include <string>

#include "core/Math.hpp"
#include "engine/Component.hpp"
#include "engine/FrameMeter.hpp"
#include "engine/Handle.hpp"
#include "net/LinkMeter.hpp"

namespace orv {

class Text;

enum class LinkGrade { Good, Weak, Poor, Reconnecting };

class ConnectionIndicator final : public Component {
public:
    Handle<Text> indicatorText;
    Handle<Text> netgraphText;
    bool showNetgraph = false;
    float refreshInterval = 0.25f;  ///< seconds between redraws
    double weakPingMs = 150.0, poorPingMs = 300.0;
    double weakLossPercent = 2.0, poorLossPercent = 10.0;

    void Start() override;
    void Update(float dt) override;

    LinkGrade Grade(const net::LinkQuality& q) const;
    /// The indicator line for these figures (`reconnectingFor` seconds when resuming, else <0).
    std::string IndicatorLine(const net::LinkQuality& q, double reconnectingFor) const;
    static Vec4 GradeColour(LinkGrade grade);
    /// The netgraph's text for these figures, round-trip history and frame figures.
    static std::string NetgraphText(const net::LinkQuality& q, const std::deque<double>& rtts,
                                    const FrameFigures& frames = {});

private:
    void Redraw();
    float sinceRedraw_ = 0.0f;
    std::deque<double> rtts_;  // recent round trips, oldest first
};

}  // namespace orv
