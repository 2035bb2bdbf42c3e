#include "core/Math.hpp"

#include <gtest/gtest.h>

namespace orv {
namespace {

void ExpectVec(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, AxesAndEulerConventions) {
    // Yaw 90 turns forward (+Z) to the right (+X); pitch 90 turns it down (-Y).
    ExpectVec(Euler(0, 90, 0) * kForward, kRight);
    ExpectVec(Euler(90, 0, 0) * kForward, Vec3(0, -1, 0));
    // Roll applies first, then pitch, then yaw: roll 90 then yaw 90 takes up (+Y) to ...
    // roll 90 about Z sends +Y to -X; yaw 90 about Y then sends -X to +Z.
    ExpectVec(Euler(0, 90, 90) * kUp, kForward);
}

TEST(Math, EulerAnglesRoundTrip) {
    const Vec3 cases[] = {{10, 20, 30}, {0, 270, 0}, {350, 5, 180}, {45, 135, 300}};
    for (Vec3 deg : cases) {
        Quat q = Euler(deg);
        Quat back = Euler(EulerAngles(q));
        EXPECT_LT(AngleBetween(q, back), 0.01f) << deg.x << "," << deg.y << "," << deg.z;
    }
    ExpectVec(EulerAngles(Euler(-10, 0, 0)), Vec3(350, 0, 0), 1e-3f);
}

TEST(Math, LookRotationPointsForwardAndKeepsUp) {
    Quat q = LookRotation(Vec3(3, 0, 0));
    ExpectVec(q * kForward, kRight);
    ExpectVec(q * kUp, kUp);
    // Straight up: forward still honoured, no NaN.
    Quat up = LookRotation(Vec3(0, 5, 0));
    ExpectVec(up * kForward, kUp);
    EXPECT_EQ(LookRotation(Vec3(0)), QuatIdentity());
}

TEST(Math, SlerpClampsAndTakesShortArc) {
    Quat a = Euler(0, 10, 0), b = Euler(0, 350, 0);
    EXPECT_NEAR(AngleBetween(Slerp(a, b, 0.5f), QuatIdentity()), 0.0f, 1e-2f);
    EXPECT_LT(AngleBetween(Slerp(a, b, 2.0f), b), 1e-2f);
}

TEST(Math, SmoothDampApproachesWithoutOvershoot) {
    float v = 0, x = 0;
    for (int i = 0; i < 50; ++i) {
        x = SmoothDamp(x, 10, v, 0.1f, 0.02f);
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    // A smoothing time of 0 behaves as 0.0001: the target is reached almost at once.
    float v2 = 0;
    EXPECT_NEAR(SmoothDamp(0, 5, v2, 0, 0.02f), 5.0f, 1e-3f);
}

}  // namespace
}  // namespace orv
