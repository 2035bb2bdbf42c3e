/*
 * Stores, looks up and clears secrets through libsecret's blocking calls, each bounded by a
 * Deadline whose thread cancels the call when its time runs out. Connect only probes for a service
 * and drops the reference it gets; the later calls pass no service and leave finding it to
 * libsecret. Store, Read and Delete share one schema and the "name" attribute, so the same name
 * reaches the same item in each.
 */
#include "platform/store/SecretServiceCredentialStore.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/Log.hpp"

namespace orv {

namespace {
// Items are found by this schema and the "name" attribute (e.g. "Password").
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.orvane.Orvane.Credential",
        SECRET_SCHEMA_NONE,
        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

/// A cancellable that a watchdog thread cancels once `timeout` passes, so that a blocking
/// libsecret call on a bus where nothing answers returns instead of hanging.
class Deadline {
public:
    // The wait tests done_ rather than relying on the notification, so a destructor that runs
    // before the thread starts waiting still ends it at once.
    explicit Deadline(std::chrono::milliseconds timeout)
        : cancellable_(g_cancellable_new()), watchdog_([this, timeout] {
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, timeout, [this] { return done_; })) {
                  g_cancellable_cancel(cancellable_);
              }
          }) {}
    // The join must come before the unref, because the watchdog may use the cancellable until it
    // has ended.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        watchdog_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* get() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watchdog_;  // last: starts once the members above exist
};

/// Takes a GError's message and frees it.
std::string Take(GError*& error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}
}  // namespace

std::unique_ptr<SecretServiceCredentialStore> SecretServiceCredentialStore::Connect(
    Log& log, std::chrono::milliseconds probeTimeout, std::chrono::milliseconds callTimeout,
    std::string& reason) {
    GError* error = nullptr;
    SecretService* service = nullptr;
    {
        Deadline deadline(probeTimeout);
        // OPEN_SESSION makes the probe also set up the session used to transfer secrets, so a
        // service that cannot do that is refused here.
        service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.get(), &error);
    }
    if (service == nullptr) {
        reason = Take(error);
        return nullptr;
    }
    g_object_unref(service);
    return std::unique_ptr<SecretServiceCredentialStore>(
        new SecretServiceCredentialStore(log, callTimeout));
}

bool SecretServiceCredentialStore::Store(std::string_view name, std::string_view secret) {
    // The C calls need NUL-terminated text, which a string_view does not promise, hence the
    // copies.
    const std::string nameText(name), secretText(secret), label = "Orvane " + nameText;
    GError* error = nullptr;
    Deadline deadline(callTimeout_);
    const gboolean ok = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secretText.c_str(), deadline.get(),
        &error, "name", nameText.c_str(), nullptr);
    if (!ok) {
        log_.Error("[CredentialStore] cannot store \"" + nameText +
                   "\" in the secret service: " + Take(error));
    }
    return ok;
}

std::string SecretServiceCredentialStore::Read(std::string_view name, bool* found) const {
    const std::string nameText(name);
    GError* error = nullptr;
    Deadline deadline(callTimeout_);
    gchar* secret = secret_password_lookup_sync(Schema(), deadline.get(), &error, "name",
                                                nameText.c_str(), nullptr);
    if (error != nullptr) {
        log_.Error("[CredentialStore] cannot read \"" + nameText +
                   "\" from the secret service: " + Take(error));
    }
    // A missing item gives null without an error, so it is not logged. `found` lets the caller
    // tell that, or a failure, from an item that holds an empty string.
    if (found) *found = secret != nullptr;
    if (secret == nullptr) return {};
    std::string result(secret);
    secret_password_free(secret);  // wipes the service's copy
    return result;
}

void SecretServiceCredentialStore::Delete(std::string_view name) {
    const std::string nameText(name);
    GError* error = nullptr;
    Deadline deadline(callTimeout_);
    // The returned flag is not needed: false without an error just means that nothing matched.
    secret_password_clear_sync(Schema(), deadline.get(), &error, "name", nameText.c_str(), nullptr);
    if (error != nullptr) {
        log_.Error("[CredentialStore] cannot delete \"" + nameText +
                   "\" from the secret service: " + Take(error));
    }
}

}  // namespace orv
