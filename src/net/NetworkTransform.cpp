#include "net/NetworkTransform.hpp"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "net/Session.hpp"

namespace orv {

namespace {
constexpr float kSnapDistance = 50.0f;  // a correction this large is a jump, not drift
constexpr float kSettled = 1e-4f;       // units of correction too small to show
constexpr float kSettledDegrees = 0.01f;
}  // namespace

void NetworkTransform::Teleport(Vec3 position, std::optional<Quat> rotation) {
    transform().SetPositionAndRotation(position, rotation.value_or(transform().rotation()));
    if (HasStateAuthority()) teleportPending_ = true;
}

void NetworkTransform::Spawned() {
    // Where it started is its first position: the first sample, which the spawn carries, then
    // has the velocity it was launched with (a bolt's flight is fixed from there).
    if (!HasStateAuthority()) return;
    history_[0] = transform().position();
    historyNext_ = 1;
    historyCount_ = 1;
}

void NetworkTransform::Quantize(NetMotion& m) const {
    net::MeasureStream s;  // writing quantizes the values in place
    net::NetCodec<NetMotion>::Serialize(s, m);
}

Vec3 NetworkTransform::Extrapolate(double sessionTick) const {
    const NetMotion& m = motion_.get();
    const long whole = std::lround(sessionTick);
    const auto wrapped =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(whole & 0xFFFF) - m.tick);
    const double steps = static_cast<double>(wrapped) + (sessionTick - static_cast<double>(whole));
    return m.position + m.velocity * static_cast<float>(steps * runtime().time().fixedDeltaTime);
}

void NetworkTransform::BeforeStateSend(double dt) {
    Session* s = session();
    if (!s) return;
    const Vec3 p = transform().position();
    const Quat q = transform().rotation();
    // Velocity over the last steps (one step's estimate carries the float rounding of two
    // positions); the one-step estimate wins when the motion has just changed.
    if (teleportPending_) historyCount_ = 0;
    Vec3 v(0.0f);
    if (historyCount_ > 0 && dt > 0) {
        const Vec3 previous = history_[(historyNext_ + kHistory - 1) % kHistory];
        v = (p - previous) / static_cast<float>(dt);
        // Faster than a sample can carry: a jump, not a flight.
        if (Magnitude(v) * net::kVelocityScale > static_cast<float>(net::kVelocityLimit))
            v = Vec3(0.0f);
        if (historyCount_ == kHistory) {
            const Vec3 oldest = history_[historyNext_];
            const Vec3 steady = (p - oldest) / static_cast<float>(dt * kHistory);
            if (Distance(steady, v) < velocityTolerance * 0.25f) v = steady;
        }
    }
    history_[historyNext_] = p;
    historyNext_ = (historyNext_ + 1) % kHistory;
    historyCount_ = std::min(historyCount_ + 1, kHistory);
    const double tick = s->SessionTick();
    const NetMotion& last = motion_.get();
    // Predicted on this peer's own steps, so adjustments of the session clock cost nothing.
    const std::uint64_t step = runtime().time().fixedStepCount;
    const double since = static_cast<double>(step - sampleStep_) + sampleFraction_;
    const Vec3 predicted = last.position + last.velocity * static_cast<float>(since * dt);
    const bool drifted = Distance(predicted, p) > positionTolerance ||
                         Distance(v, last.velocity) > velocityTolerance;
    if (teleportPending_ || drifted) {
        // Stamped with a whole tick: the position is carried back to it along the velocity.
        const long whole = std::lround(tick);
        const Vec3 atWhole = p - v * static_cast<float>((tick - static_cast<double>(whole)) * dt);
        NetMotion m{atWhole, v, static_cast<std::uint16_t>(whole & 0xFFFF), last.teleports};
        sampleStep_ = step;
        sampleFraction_ = tick - static_cast<double>(whole);
        if (teleportPending_) m.teleports = static_cast<std::uint8_t>((last.teleports + 1) & 3);
        Quantize(m);
        motion_ = m;
    }
    teleportPending_ = false;
    if (AngleBetween(rotation_.get().value, q) > rotationToleranceDeg) {
        NetRotation r{q};
        net::WriteStream w(16);
        net::NetCodec<NetRotation>::Serialize(w, r);
        net::ReadStream in(w.bytes());
        net::NetCodec<NetRotation>::Serialize(in, r);
        rotation_ = r;
    }
}

void NetworkTransform::AfterStateReceive(double dt, bool justSpawned) {
    Session* s = session();
    if (!s) return;
    const double tick = s->SessionTick();
    const NetMotion& m = motion_.get();
    const Vec3 target = Extrapolate(tick);
    if (justSpawned || !haveApplied_ || m.teleports != applied_.teleports) {
        positionError_ = Vec3(0.0f);
        rotationShown_ = rotation_.get().value;
    } else if (!(m == applied_)) {
        // A new sample: keep the drawn pose continuous and fade the difference out.
        positionError_ = transform().position() - target;
        if (Magnitude(positionError_) > kSnapDistance) positionError_ = Vec3(0.0f);
    }
    applied_ = m;
    haveApplied_ = true;
    const float keep =
        smoothingSeconds > 0 ? static_cast<float>(std::exp(-dt / smoothingSeconds)) : 0.0f;
    if (!justSpawned) positionError_ *= keep;
    // A faded correction ends, so an object at rest settles on one pose.
    if (Magnitude(positionError_) < kSettled) positionError_ = Vec3(0.0f);
    rotationShown_ = justSpawned ? rotation_.get().value
                                 : Slerp(rotationShown_, rotation_.get().value, 1.0f - keep);
    if (AngleBetween(rotationShown_, rotation_.get().value) < kSettledDegrees)
        rotationShown_ = rotation_.get().value;
    const Vec3 pose = target + positionError_;
    // An object at rest that nothing here moved is left alone: no transform or body update.
    Transform& t = transform();
    if (justSpawned || !(t.position() == pose) || !(t.rotation() == rotationShown_))
        t.SetPositionAndRotation(pose, rotationShown_);
    lastStepTick_ = tick;
}

void NetworkTransform::BeforeRenderRemote(double alpha) {
    if (!haveApplied_) return;
    transform().SetRenderPose(Extrapolate(lastStepTick_ + alpha) + positionError_, rotationShown_);
}

}  // namespace orv
