/*
 * Carries secrets between native code and the activity's static Java vault methods. Open asks the
 * vault whether it is usable and hands out a store only if it is, so a store object exists only
 * after that check has passed. Store, Read and Delete share one path: build a JniCall, look up the
 * Java method, turn the arguments into Java objects, call, clear any exception, then drop the
 * local references. No JNI state is kept between calls, and a Java exception ends as a plain
 * failure result.
 */
#include "platform/android/AndroidKeystoreCredentialStore.hpp"

#ifdef __ANDROID__
#include <SDL.h>
#include <SDL_system.h>
#include <jni.h>

#include <vector>

#include "core/Log.hpp"

namespace orv {

namespace {

// The activity's static vault methods (OrvaneActivity.java), with their JNI signatures.
constexpr const char* kAvailable = "vaultAvailable";
// Z is a boolean result, [B a byte array and V no result. The strings must match the Java
// declarations exactly, or the method lookup fails at run time rather than at build time.
constexpr const char* kAvailableSig = "(Landroid/content/Context;)Z";
constexpr const char* kStore = "vaultStore";
constexpr const char* kStoreSig = "(Landroid/content/Context;Ljava/lang/String;[B)Z";
constexpr const char* kRead = "vaultRead";
constexpr const char* kReadSig = "(Landroid/content/Context;Ljava/lang/String;)[B";
constexpr const char* kDelete = "vaultDelete";
constexpr const char* kDeleteSig = "(Landroid/content/Context;Ljava/lang/String;)V";

// The JNI environment of this thread and the activity, released on scope exit. SDL's main
// thread is attached to the VM, so the activity's class (and its class loader) is reachable.
class JniCall {
public:
    // Each step runs only if the one before it gave something, so a non-null class proves that the
    // environment and the activity are there too.
    JniCall() {
        env_ = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
        if (env_) activity_ = static_cast<jobject>(SDL_AndroidGetActivity());
        if (activity_) activityClass_ = env_->GetObjectClass(activity_);
    }
    // Local references are otherwise freed only when native code returns to Java, so repeated
    // calls from a long-running native loop would pile them up.
    ~JniCall() {
        if (!env_) return;
        if (activityClass_) env_->DeleteLocalRef(activityClass_);
        if (activity_) env_->DeleteLocalRef(activity_);
    }
    JniCall(const JniCall&) = delete;
    JniCall& operator=(const JniCall&) = delete;

    // Must be checked before Method, Failed or String, which use env_ without testing it.
    bool ok() const { return activityClass_ != nullptr; }
    JNIEnv* env() const { return env_; }
    jobject activity() const { return activity_; }
    jclass activityClass() const { return activityClass_; }
    // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed until it
    // is cleared. Callers therefore only need to test for null.
    jmethodID Method(const char* name, const char* signature) {
        jmethodID id = env_->GetStaticMethodID(activityClass_, name, signature);
        if (!id) Failed();
        return id;
    }
    /// True (and the exception cleared) when the last call threw.
    bool Failed() {
        if (!env_->ExceptionCheck()) return false;
        env_->ExceptionClear();
        return true;
    }
    // The copy supplies the terminating null that a string_view need not have; a null byte inside
    // the text ends the name there. The caller deletes the returned reference.
    jstring String(std::string_view text) { return env_->NewStringUTF(std::string(text).c_str()); }

private:
    JNIEnv* env_ = nullptr;
    jobject activity_ = nullptr;
    jclass activityClass_ = nullptr;
};

}  // namespace

// Fills `why` only on the paths that return null.
std::unique_ptr<AndroidKeystoreCredentialStore> AndroidKeystoreCredentialStore::Open(
    Log& log, std::string& why) {
    JniCall jni;
    if (!jni.ok()) {
        why = "no Android activity to reach the keystore through";
        return nullptr;
    }
    jmethodID available = jni.Method(kAvailable, kAvailableSig);
    if (!available) {
        why = "the activity has no keystore vault";
        return nullptr;
    }
    const jboolean usable =
        jni.env()->CallStaticBooleanMethod(jni.activityClass(), available, jni.activity());
    // Failed comes first so that the exception is cleared in every case; after a throw the
    // returned boolean means nothing.
    if (jni.Failed() || !usable) {
        why = "the Android Keystore refused to make or open the app's key";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<AndroidKeystoreCredentialStore>(new AndroidKeystoreCredentialStore(log));
}

bool AndroidKeystoreCredentialStore::Store(std::string_view name, std::string_view secret) {
    JniCall jni;
    if (!jni.ok()) return false;
    jmethodID store = jni.Method(kStore, kStoreSig);
    if (!store) return false;
    JNIEnv* env = jni.env();
    jstring key = jni.String(name);
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(secret.size()));
    if (!key || !bytes) {
        // Called only to clear the out-of-memory exception; the result does not matter here.
        jni.Failed();
        return false;
    }
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(secret.size()),
                            reinterpret_cast<const jbyte*>(secret.data()));
    const jboolean stored =
        env->CallStaticBooleanMethod(jni.activityClass(), store, jni.activity(), key, bytes);
    // Must come before the array is touched again, because SetByteArrayRegion may not be called
    // with an exception pending.
    const bool threw = jni.Failed();
    // The plain bytes do not outlive the call on this side.
    std::vector<jbyte> zeros(secret.size(), 0);
    // This is the very array the Java method was given, so Java code that kept a reference to it
    // would now see zeros.
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(zeros.size()), zeros.data());
    env->DeleteLocalRef(bytes);
    env->DeleteLocalRef(key);
    if (threw || !stored) {
        log_.Warning("[CredentialStore] the Android Keystore could not keep the secret");
        return false;
    }
    return true;
}

std::string AndroidKeystoreCredentialStore::Read(std::string_view name, bool* found) const {
    // Set first so that each early return reports "not found". This is what tells a stored empty
    // secret (found, empty string) from a missing or failed one (not found, empty string).
    if (found) *found = false;
    JniCall jni;
    if (!jni.ok()) return {};
    jmethodID read = jni.Method(kRead, kReadSig);
    if (!read) return {};
    JNIEnv* env = jni.env();
    jstring key = jni.String(name);
    auto bytes = static_cast<jbyteArray>(
        env->CallStaticObjectMethod(jni.activityClass(), read, jni.activity(), key));
    const bool threw = jni.Failed();
    env->DeleteLocalRef(key);
    // A null array without an exception is treated as no secret under this name.
    if (threw || !bytes) return {};
    const jsize n = env->GetArrayLength(bytes);
    std::string secret(static_cast<std::size_t>(n), '\0');
    env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(secret.data()));
    env->DeleteLocalRef(bytes);
    if (found) *found = true;
    return secret;
}

void AndroidKeystoreCredentialStore::Delete(std::string_view name) {
    JniCall jni;
    if (!jni.ok()) return;
    jmethodID erase = jni.Method(kDelete, kDeleteSig);
    if (!erase) return;
    JNIEnv* env = jni.env();
    jstring key = jni.String(name);
    env->CallStaticVoidMethod(jni.activityClass(), erase, jni.activity(), key);
    // There is no result to report, but a pending exception would disturb the next JNI call.
    jni.Failed();
    env->DeleteLocalRef(key);
}

}  // namespace orv
#endif
