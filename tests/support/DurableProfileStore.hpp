#pragma once
// A profile in memory that tells what a crash would keep: writes go to the live copy, and only
// Flush copies them to the durable one.
#include "engine/store/MemoryProfileStore.hpp"

namespace orv::test {

class DurableProfileStore final : public ProfileStore {
public:
    float GetFloat(std::string_view key, float d = 0.0f) const override {
        return live.GetFloat(key, d);
    }
    void SetFloat(std::string_view key, float v) override { live.SetFloat(key, v); }
    int GetInt(std::string_view key, int d = 0) const override { return live.GetInt(key, d); }
    void SetInt(std::string_view key, int v) override { live.SetInt(key, v); }
    std::string GetString(std::string_view key, std::string_view d = {}) const override {
        return live.GetString(key, d);
    }
    void SetString(std::string_view key, std::string_view v) override { live.SetString(key, v); }
    bool HasKey(std::string_view key) const override { return live.HasKey(key); }
    void DeleteKey(std::string_view key) override { live.DeleteKey(key); }
    bool Flush() override {
        durable = live;
        ++flushes;
        return true;
    }

    MemoryProfileStore live;
    MemoryProfileStore durable;  ///< as of the last Flush
    int flushes = 0;
};

}  // namespace orv::test
