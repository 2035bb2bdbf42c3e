#pragma once
// The window tests run on both graphics APIs. Opening a window on one: where the driver offers
// no OpenGL ES 3.0 context the test is skipped and says why, unless ORVANE_REQUIRE_GLES is 1
// (the suite sets it where Mesa offers one), when that is a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/desktop/DesktopApp.hpp"
#include "platform/desktop/GraphicsApi.hpp"

namespace orv {

inline const auto kBothGraphicsApis = ::testing::Values(GraphicsApi::Gl33, GraphicsApi::Gles3);

/// Opens `app` with `options`; false when the test cannot go on (it failed or was skipped).
inline bool OpenWindowOrSkip(DesktopApp& app, const DesktopOptions& options) {
    if (app.Open(options)) return true;
    const char* require = std::getenv("ORVANE_REQUIRE_GLES");
    if (options.graphicsApi == GraphicsApi::Gles3 && !(require && std::string(require) == "1")) {
        [] { GTEST_SKIP() << "no OpenGL ES 3.0 context on this display (see the log above)"; }();
        return false;
    }
    // Fatal, so that a fixture's SetUp stops its test body too.
    [&] {
        FAIL() << "no window on " << GraphicsApiName(options.graphicsApi) << " (see the log above)";
    }();
    return false;
}

/// Test-name suffix for an API: "gl33" or "gles3".
inline std::string ApiName(const ::testing::TestParamInfo<GraphicsApi>& info) {
    return std::string(GraphicsApiName(info.param));
}

}  // namespace orv
