/*
 * Asks the activity's static Java method for four insets and turns them into a SafeArea. Any
 * failure on the way gives the default SafeArea, so callers need no error path.
 */
#include "platform/android/AndroidScreen.hpp"

#ifdef __ANDROID__
#include <SDL.h>
#include <SDL_system.h>
#include <jni.h>

namespace orv {

namespace {
constexpr const char* kSafeAreaInsets = "safeAreaInsets";
constexpr const char* kSafeAreaInsetsSig = "(Landroid/app/Activity;)[I";
}  // namespace

SafeArea AndroidSafeArea() {
    SafeArea area;
    auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
    if (!env) return area;
    auto activity = static_cast<jobject>(SDL_AndroidGetActivity());
    if (!activity) return area;
    jclass cls = env->GetObjectClass(activity);
    jmethodID method =
        cls ? env->GetStaticMethodID(cls, kSafeAreaInsets, kSafeAreaInsetsSig) : nullptr;
    jintArray insets = nullptr;
    if (method) insets = static_cast<jintArray>(env->CallStaticObjectMethod(cls, method, activity));
    // Catches both a failed lookup and a throwing call. It has to be cleared before GetArrayLength
    // may be used.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        insets = nullptr;
    }
    // An array of another length is ignored as a whole, while a bad number is dropped alone: {0,
    // 90, -1, 9000} becomes {0, 90, 0, 0}.
    if (insets && env->GetArrayLength(insets) == 4) {
        jint v[4] = {0, 0, 0, 0};
        env->GetIntArrayRegion(insets, 0, 4, v);
        // What the OS reports is still checked: negative or absurd insets mean none.
        auto inset = [](jint x) { return x >= 0 && x <= 8192 ? static_cast<float>(x) : 0.0f; };
        area = {inset(v[0]), inset(v[1]), inset(v[2]), inset(v[3])};
    }
    if (insets) env->DeleteLocalRef(insets);
    if (cls) env->DeleteLocalRef(cls);
    env->DeleteLocalRef(activity);
    return area;
}

}  // namespace orv
#endif
