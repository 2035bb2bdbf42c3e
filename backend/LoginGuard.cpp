/*
 * Slows down password guessing with two rate limiters and a short memory of refused passwords,
 * kept as keyed hashes. Check only asks the limiters whether an attempt may go ahead; Failed is
 * what charges them, after looking for the same password among the account's earlier refusals.
 * KnownFailure reads that memory and Succeeded clears it for one account, so these three methods
 * share refused_ under mutex_.
 */
#include "backend/LoginGuard.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace orv {
namespace {
constexpr auto kRemember = std::chrono::minutes(15);  // how long a refused password is known
constexpr std::size_t kPerAccount = 16;               // refused passwords kept per account
constexpr std::size_t kAccounts = 100000;             // accounts with refusals kept at once
}  // namespace

LoginGuard::LoginGuard(double addressPerMinute, double addressBurst, double accountPerMinute,
                       double accountBurst)
    : byAddress_(addressPerMinute, addressBurst), byAccount_(accountPerMinute, accountBurst) {
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure. The key is drawn anew for each guard, so fingerprints from different processes
    // cannot be compared.
    if (sodium_init() < 0) std::abort();
    randombytes_buf(key_, sizeof key_);
}

std::string LoginGuard::Fingerprint(const std::string& account, std::string_view password) const {
    crypto_generichash_state state;
    crypto_generichash_init(&state, key_, sizeof key_, 16);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(account.data()),
                              account.size());
    // The zero byte marks where the account ends. Without it, account "ab" with password "c" would
    // hash the same bytes as "a" with "bc".
    const unsigned char zero = 0;
    crypto_generichash_update(&state, &zero, 1);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()),
                              password.size());
    unsigned char out[16];
    crypto_generichash_final(&state, out, sizeof out);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

void LoginGuard::ShareThrough(AccountStore& store) {
    byAddress_.ShareThrough(store, "login_failures_address");
    byAccount_.ShareThrough(store, "login_failures_account");
}

LoginGuard::Verdict LoginGuard::Check(const std::string& address, const std::string& account,
                                      Clock::time_point now) {
    if (!byAddress_.Available(address, now)) return Verdict::AddressLimited;
    if (!byAccount_.Available(account, now)) return Verdict::AccountLimited;
    return Verdict::Allowed;
}

bool LoginGuard::KnownFailure(const std::string& account, std::string_view password,
                              Clock::time_point now) {
    const std::string fp = Fingerprint(account, password);
    std::lock_guard lock(mutex_);
    auto it = refused_.find(account);
    if (it == refused_.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const Refused& r) {
        return r.fingerprint == fp && now - r.at < kRemember;
    });
}

void LoginGuard::Failed(const std::string& address, const std::string& account,
                        std::string_view password, bool accountExists, Clock::time_point now) {
    if (accountExists) {
        const std::string fp = Fingerprint(account, password);
        std::lock_guard lock(mutex_);
        // The sweep over all accounts runs only when a new one would be added to a full map.
        // Entries are appended in time order, so back() is an account's newest refusal.
        if (refused_.size() >= kAccounts && !refused_.contains(account)) {
            std::erase_if(refused_, [&](const auto& entry) {
                return entry.second.empty() || now - entry.second.back().at >= kRemember;
            });
        }
        auto& list = refused_[account];
        std::erase_if(list, [&](const Refused& r) { return now - r.at >= kRemember; });
        const bool repeat = std::any_of(list.begin(), list.end(),
                                        [&](const Refused& r) { return r.fingerprint == fp; });
        // Leaves before both Charge calls and keeps the first time: a password refused at 12:00 is
        // free to repeat at 12:10 but costs again from 12:15.
        if (repeat) return;
        if (list.size() >= kPerAccount) list.erase(list.begin());
        list.push_back({fp, now});
    }
    byAddress_.Charge(address, now);
    byAccount_.Charge(account, now);
}

void LoginGuard::Succeeded(const std::string& account) {
    std::lock_guard lock(mutex_);
    refused_.erase(account);
}

}  // namespace orv
