#include "backend/RateLimiter.hpp"

#include <algorithm>

#include "backend/AccountStore.hpp"

namespace orv {
namespace {
// Above this many tracked addresses, full buckets (addresses that have been quiet long
// enough to earn everything back) are forgotten.
constexpr size_t kPruneAbove = 10000;
// Beyond this many busy addresses (a flood from many of them), new addresses are refused
// until old ones earn their tokens back: memory stays bounded and no bucket is reset early.
constexpr size_t kMaxAddresses = 100000;
}  // namespace

RateLimiter::RateLimiter(double perMinute, double burst)
    : perSecond_(perMinute / 60.0), burst_(std::max(1.0, burst)) {}

RateLimiter::Bucket* RateLimiter::Refilled(const std::string& address, Clock::time_point now) {
    if (buckets_.size() > kPruneAbove) Prune(now);
    if (buckets_.size() >= kMaxAddresses && !buckets_.contains(address)) return nullptr;
    auto [it, inserted] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!inserted) {
        const double elapsed = std::chrono::duration<double>(now - b.last).count();
        b.tokens = std::min(burst_, b.tokens + std::max(0.0, elapsed) * perSecond_);
        b.last = now;
    }
    return &b;
}

void RateLimiter::ShareThrough(AccountStore& store, std::string name) {
    if (!store.Shared()) return;
    shared_ = &store;
    name_ = std::move(name);
}

bool RateLimiter::Spend(const std::string& address, Clock::time_point now, double need,
                        double take) {
    if (shared_) {
        if (auto allowed =
                shared_->SpendToken(name_ + ":" + address, perSecond_, burst_, need, take))
            return *allowed;
    }
    std::lock_guard lock(mutex_);
    Bucket* b = Refilled(address, now);
    if (!b || b->tokens < need) return false;
    b->tokens = std::max(0.0, b->tokens - take);
    return true;
}

bool RateLimiter::Allow(const std::string& address, Clock::time_point now) {
    if (shared_) return Spend(address, now, 1.0, 1.0);
    std::lock_guard lock(mutex_);
    Bucket* b = Refilled(address, now);
    if (!b || b->tokens < 1.0) return false;
    b->tokens -= 1.0;
    return true;
}

bool RateLimiter::Available(const std::string& address, Clock::time_point now) {
    if (shared_) return Spend(address, now, 1.0, 0.0);
    std::lock_guard lock(mutex_);
    Bucket* b = Refilled(address, now);
    return b && b->tokens >= 1.0;
}

void RateLimiter::Charge(const std::string& address, Clock::time_point now) {
    if (shared_) {
        (void)Spend(address, now, 0.0, 1.0);
        return;
    }
    std::lock_guard lock(mutex_);
    if (Bucket* b = Refilled(address, now)) b->tokens = std::max(0.0, b->tokens - 1.0);
}

void RateLimiter::Prune(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& entry) {
        const double elapsed = std::chrono::duration<double>(now - entry.second.last).count();
        return entry.second.tokens + elapsed * perSecond_ >= burst_;
    });
}

}  // namespace orv
