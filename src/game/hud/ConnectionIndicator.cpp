/*
 * Turns the session's link figures into two HUD texts on a timer instead of every frame. Update
 * counts time and calls Redraw, which reads the figures from the session, keeps the round-trip
 * history and passes both to the text builders. Grading and text building touch neither the
 * session nor the widgets, so they work on whatever figures they are given.
 */
#include "game/hud/ConnectionIndicator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Runtime.hpp"
#include "engine/input/Input.hpp"
#include "engine/ui/Text.hpp"
#include "net/Session.hpp"

namespace orv {

namespace {
// One sample is added per redraw while connected, so at the default 0.25 s interval the strip
// spans about ten seconds.
constexpr std::size_t kHistory = 40;

std::string Fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A KB here is 1000 bytes: 1536 reads "1.5 KB/s" and 850 reads "850 B/s".
std::string Rate(double bytesPerSecond) {
    return bytesPerSecond >= 1000.0 ? Fixed(bytesPerSecond / 1000.0, 1) + " KB/s"
                                    : Fixed(bytesPerSecond, 0) + " B/s";
}
}  // namespace

void ConnectionIndicator::Start() {
    showNetgraph = runtime().settings().GetBool("Netgraph", showNetgraph);
}

// The worse loss direction counts, and Poor is tested first because its figures would pass the
// Weak test too. Limits are exclusive: with the defaults 150 ms is still Good, while 40 ms with
// 12% outgoing loss is Poor.
LinkGrade ConnectionIndicator::Grade(const net::LinkQuality& q) const {
    const double loss = std::max(q.lossPercent, q.outLossPercent);
    if (q.rttMs > poorPingMs || loss > poorLossPercent) return LinkGrade::Poor;
    if (q.rttMs > weakPingMs || loss > weakLossPercent) return LinkGrade::Weak;
    return LinkGrade::Good;
}

Vec4 ConnectionIndicator::GradeColour(LinkGrade grade) {
    switch (grade) {
        case LinkGrade::Good:
            return {0.55f, 0.95f, 0.55f, 0.9f};
        case LinkGrade::Weak:
            return {1.0f, 0.85f, 0.3f, 1.0f};
        case LinkGrade::Poor:
        case LinkGrade::Reconnecting:
            return {1.0f, 0.35f, 0.3f, 1.0f};
    }
    return {1, 1, 1, 1};
}

std::string ConnectionIndicator::IndicatorLine(const net::LinkQuality& q,
                                               double reconnectingFor) const {
    // Zero already means reconnecting, so a caller with a working link must pass a negative value.
    if (reconnectingFor >= 0.0) return "[...] RECONNECTING " + Fixed(reconnectingFor, 0) + " s";
    const LinkGrade g = Grade(q);
    const char* bars = g == LinkGrade::Good ? "[|||]" : g == LinkGrade::Weak ? "[||.]" : "[|..]";
    const char* word = g == LinkGrade::Good ? "OK" : g == LinkGrade::Weak ? "WEAK" : "POOR";
    return std::string(bars) + " " + word + "  " + Fixed(q.rttMs, 0) + " ms  loss in " +
           Fixed(q.lossPercent, 0) + "% out " + Fixed(q.outLossPercent, 0) + "%";
}

std::string ConnectionIndicator::NetgraphText(const net::LinkQuality& q,
                                              const std::deque<double>& rtts,
                                              const FrameFigures& frames) {
    std::string strip;
    double top = 50.0;  // the strip's full height, in ms
    for (double r : rtts) top = std::max(top, r);
    static constexpr char kLevels[] = "_.-=#";
    // The 50 ms floor on `top` keeps a fast link's strip low: 20 ms gives 1.6, drawn '.'. After a
    // 200 ms spike the same 20 ms gives 0.4, drawn '_', and the spike itself '#'.
    for (double r : rtts) strip += kLevels[std::clamp(static_cast<int>(r / top * 4.0), 0, 4)];
    return "frame " + Fixed(frames.workMsMedian, 1) + " ms (p95 " + Fixed(frames.workMsP95, 1) +
           ")   " + Fixed(frames.fps, 0) + " fps\n" + "rtt " + Fixed(q.rttMs, 0) + " ms   jitter " +
           Fixed(q.jitterMs, 1) + " ms\n" + "loss in " + Fixed(q.lossPercent, 1) + "% out " +
           Fixed(q.outLossPercent, 1) + "%   gaps " + std::to_string(q.gaps) + " (worst " +
           Fixed(q.worstGapMs, 0) + " ms)\n" + "in " + Rate(q.bytesInPerSecond) + "   out " +
           Rate(q.bytesOutPerSecond) + "\n" + "rtt " + strip;
}

void ConnectionIndicator::Update(float dt) {
    if (runtime().input().GetKeyDown(Key::F3)) {
        showNetgraph = !showNetgraph;
        // Fills the timer so the key takes effect in this same call.
        sinceRedraw_ = refreshInterval;
    }
    sinceRedraw_ +=
        runtime().time().unscaledDeltaTime > 0 ? runtime().time().unscaledDeltaTime : dt;
    if (sinceRedraw_ < refreshInterval) return;
    // Reset, not reduced by the interval, so a long frame causes one redraw and no burst.
    sinceRedraw_ = 0.0f;
    Redraw();
}

void ConnectionIndicator::Redraw() {
    Text* indicator = indicatorText.Get();
    Text* graph = netgraphText.Get();
    Session* s = runtime().Service<Session>();
    // Resuming counts as live, so the history survives a reconnect and is cleared only without a
    // session to show.
    const bool live = s && (s->IsConnected() || s->IsResuming());
    if (!live) {
        if (indicator) indicator->SetText("");
        if (graph) graph->SetText("");
        rtts_.clear();
        return;
    }
    const net::LinkQuality q = s->linkQuality();
    if (s->IsConnected()) {
        rtts_.push_back(q.rttMs);
        if (rtts_.size() > kHistory) rtts_.pop_front();
    }
    const LinkGrade grade = s->IsResuming() ? LinkGrade::Reconnecting : Grade(q);
    if (indicator) {
        indicator->SetText(IndicatorLine(q, s->IsResuming() ? s->resumeWaited() : -1.0));
        indicator->color = GradeColour(grade);
    }
    // Samples are gathered even while the graph is hidden, so opening it shows the recent past at
    // once.
    if (graph)
        graph->SetText(showNetgraph && !rtts_.empty()
                           ? NetgraphText(q, rtts_, runtime().frameMeter().Recent())
                           : "");
}

}  // namespace orv
