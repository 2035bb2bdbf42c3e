// The login reply reader against hostile bodies: it refuses or reads, and never breaks.
#include <gtest/gtest.h>

#include <random>

#include "game/account/PlayerData.hpp"

namespace orv {
namespace {

// Feeds the reader thousands of damaged copies of one valid reply, then one deeply nested body.
// The fixed generator seed makes each run repeat the same bodies.
TEST(PlayerData, RandomBodiesAreReadOrRefused) {
    std::mt19937 rng(11);
    const std::string seed =
        "{\"allowtoplay\":1,\"money\":12.5,\"playername\":\"Ann\",\"SLVL\":[1],\"dob\":null}";
    for (int i = 0; i < 5000; ++i) {
        std::string body = seed;
        // Overwrites one to four bytes, possibly the same one twice; the length never changes.
        for (int m = 0, n = 1 + static_cast<int>(rng() % 4); m < n; ++m)
            body[rng() % body.size()] = static_cast<char>(rng() % 256);
        PlayerData data;
        std::string error;
        const PlayerDataRead read = ReadPlayerData(body, data, error);
        // Damage may leave a body readable, so only a malformed result must explain itself.
        if (read == PlayerDataRead::Malformed) {
            EXPECT_FALSE(error.empty());
        }
    }
    PlayerData data;
    std::string error;
    EXPECT_EQ(ReadPlayerData(std::string(100000, '['), data, error), PlayerDataRead::Malformed);
}

}  // namespace
}  // namespace orv
