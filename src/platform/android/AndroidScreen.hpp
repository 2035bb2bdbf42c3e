#pragma once
// The safe area of an Android screen: the display cutout's insets, as the activity last saw
// them (OrvaneActivity.safeAreaInsets). Compiled only for Android.
#ifdef __ANDROID__
#include "engine/ui/ScreenMetrics.hpp"

namespace orv {

/// The insets in pixels; none when the activity cannot be asked.
SafeArea AndroidSafeArea();

}  // namespace orv
#endif
