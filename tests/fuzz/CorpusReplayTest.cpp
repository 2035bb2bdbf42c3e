// A short, deterministic corpus through every fuzz entry point, so each decoder runs under
// the sanitizers in the normal suite: valid encodings, their bit flips and truncations, and
// seeded noise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTargets.hpp"
#include "core/Random.hpp"
#include "net/Connection.hpp"
#include "net/StateSender.hpp"
#include "net/Wire.hpp"

namespace orv::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes the messages that the tests below use as they are, mutated or packed into chunks. The
// order is part of the contract: RelayAndSessionHandlers picks the scene object's spawn by its
// index, 2, so new entries belong after it.
std::vector<Bytes> ValidMessages() {
    std::vector<Bytes> out;
    net::Message m;
    m.type = net::MessageType::Spawn;
    m.spawn.id = {PlayerId{2}, 5};
    m.spawn.templateName = "Probe";
    m.spawn.inputAuthority = PlayerId{2};
    m.spawn.stateAuthority = PlayerId{1};
    // Each field is a string flag and a size, which counts bytes for a string and bits for
    // anything else.
    m.spawn.layout.fields = {{false, 32}, {true, 128}, {false, 96}, {false, 130}, {false, 32}};
    m.spawn.layout.rpcs = {{RpcSources::InputAuthority, RpcTargets::All},
                           {RpcSources::All, RpcTargets::StateAuthority}};
    for (const auto& f : m.spawn.layout.fields) {
        net::WriteStream w;
        if (f.isString) {
            std::string s = "Ann";
            w.String(s, f.size);
        } else {
            w.Bits(0x3F800000, std::min<int>(f.size, 32));
            // Writes the rest in pieces of at most 32 bits: a 130-bit field becomes 32 + 32 + 32 +
            // 32 + 2.
            for (int left = f.size - 32; left > 0; left -= 32) w.Bits(0, std::min(left, 32));
        }
        // The bit count is stored beside the bytes, because they are padded to a whole number: 130
        // bits take 17 bytes.
        m.spawn.values.push_back({w.bytes(), static_cast<std::uint16_t>(w.bitCount())});
    }
    out.push_back(net::EncodeMessage(m));
    {
        // One link's spawns in a row (each after a byte of its length less one): the later
        // ones name the template, the serial and the values by reference to the first.
        net::SpawnTemplateTable link;
        Bytes chain;
        net::Message next = m;
        // Only the serial changes, 5, 6 and then 7, so the later spawns have as much as possible
        // in common with the first.
        for (int i = 0; i < 3; ++i, ++next.spawn.id.serial) {
            net::Message copy = next;
            const Bytes one = net::EncodeMessage(copy, &link);
            // Message() adds the one back when it splits the chain, so one byte covers lengths
            // from 1 to 256.
            chain.push_back(static_cast<std::uint8_t>(one.size() - 1));
            chain.insert(chain.end(), one.begin(), one.end());
        }
        out.push_back(chain);
    }
    // The chain was built from a copy, so m still holds the first spawn and only these two members
    // need to change.
    m.spawn.sceneObject = true;
    m.spawn.id = {PlayerId{0}, 1};
    out.push_back(net::EncodeMessage(m));
    net::Message r;
    r.type = net::MessageType::Rpc;
    // Call 0 takes a string: the length 3, then the three letters.
    r.rpc = {{PlayerId{2}, 5}, 0, {3, 'H', 'e', 'y'}, PlayerId{1}};
    out.push_back(net::EncodeMessage(r));
    r.rpc.index = 1;
    // Arguments for call 1, a Vec3, an int and a bool: 12 + 4 + 1 = 17 bytes, low byte first.
    r.rpc.args = {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1};
    out.push_back(net::EncodeMessage(r));
    for (auto type :
         {net::MessageType::Despawn, net::MessageType::PlayerJoined, net::MessageType::PlayerLeft,
          net::MessageType::Welcome, net::MessageType::Closing, net::MessageType::Hello}) {
        net::Message x;
        x.type = type;
        x.id = {PlayerId{2}, 5};
        x.player = PlayerId{3};
        x.master = PlayerId{3};
        x.version = net::kProtocolVersion;
        x.text = "text";
        out.push_back(net::EncodeMessage(x));
    }
    return out;
}

// Returns each seed unchanged, its truncations and perSeed bit-flipped copies, then 50 buffers of
// noise. The variety comes only from the generator passed in, so a fixed seed repeats the same
// inputs, while one more draw anywhere shifts the later ones.
std::vector<Bytes> Mutations(const std::vector<Bytes>& seeds, Random& random, int perSeed) {
    std::vector<Bytes> out;
    for (const Bytes& s : seeds) {
        out.push_back(s);
        // Spreads the cuts over the seed, starting with the empty prefix: 40 bytes give a step of
        // 6 and cuts at 0, 6, 12 and so on up to 36.
        for (std::size_t n = 0; n < s.size(); n += 1 + s.size() / 8)
            out.emplace_back(s.begin(), s.begin() + n);
        // An empty seed has no byte to flip, and the index drawn below would lie outside it.
        for (int k = 0; k < perSeed && !s.empty(); ++k) {
            Bytes b = s;
            // The upper bound of Range is exclusive, which the indexing below depends on, so this
            // gives one to three flips.
            const int flips = 1 + random.Range(0, 3);
            for (int f = 0; f < flips; ++f)
                b[static_cast<std::size_t>(random.Range(0, static_cast<int>(b.size())))] ^=
                    static_cast<std::uint8_t>(1u << random.Range(0, 8));
            out.push_back(std::move(b));
        }
    }
    for (int k = 0; k < 50; ++k) {
        Bytes b(static_cast<std::size_t>(random.Range(0, 300)));
        for (auto& x : b) x = static_cast<std::uint8_t>(random.Range(0, 256));
        out.push_back(std::move(b));
    }
    return out;
}

/// Chunked inputs for the relay and session harnesses: each message as a "message" chunk.
Bytes Chunked(const std::vector<Bytes>& parts, std::uint8_t kind) {
    Bytes out;
    for (const Bytes& p : parts) {
        // The length byte counts the kind byte as well, so at most 254 bytes of a message fit and
        // the rest is cut off: 10 bytes give a length of 11, 300 bytes give 255.
        const std::size_t n = std::min<std::size_t>(p.size() + 1, 255);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(kind);
        out.insert(out.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n - 1));
    }
    return out;
}

// There is nothing to expect here: a broken decoder shows itself by a trap, a crash or a sanitizer
// report.
TEST(FuzzCorpus, MessageDecoder) {
    Random random(1);
    for (const Bytes& b : Mutations(ValidMessages(), random, 40)) Message(b.data(), b.size());
}

TEST(FuzzCorpus, DatagramDecoder) {
    Random random(2);
    std::vector<Bytes> seeds;
    net::Connection c;
    for (const Bytes& m : ValidMessages()) {
        c.SendMessage(m);
        // Each packet carries one message and a state block for an object: a 32-bit number, a set
        // bit announcing an entry, the id, the entry's length, the entry itself and a clear bit to
        // end the list.
        seeds.push_back(c.WritePacket(1.0 * seeds.size(), [](net::WriteStream& w, std::uint16_t) {
            w.Bits(7, 32);
            w.Bits(1, 1);
            NetworkId id{PlayerId{1}, 3};
            net::SerializeId(w, id);
            // The length is in bits and must equal what follows: a 4-bit field mask, then the
            // 32-bit and 130-bit fields that the mask selects from the layout in Datagram().
            w.Bits(4 + 32 + 130, net::kStateEntryLengthBits);
            w.Bits(0b0101, 4);
            w.Bits(0x3F800000, 32);
            // Five writes of 26 bits fill the 130.
            for (int i = 0; i < 130; i += 26) w.Bits(0x155555, 26);
            w.Bits(0, 1);
        }));
    }
    for (const Bytes& b : Mutations(seeds, random, 40)) Datagram(b.data(), b.size());
}

TEST(FuzzCorpus, RelayAndSessionHandlers) {
    Random random(3);
    const auto messages = ValidMessages();
    std::vector<Bytes> inputs = {Chunked(messages, 1)};
    // Found by fuzzing: a relay claiming the largest tick overflowed the session clock.
    inputs.push_back(Bytes{6, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 6, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
    // Sends the message twice so that the handlers meet a duplicate, then a scene object's spawn
    // on top of whatever state that left.
    for (const Bytes& m : Mutations(messages, random, 6))
        inputs.push_back(Chunked({m, m, messages[2]}, 1));
    for (int k = 0; k < 30; ++k) {
        Bytes noise(static_cast<std::size_t>(random.Range(0, 400)));
        for (auto& x : noise) x = static_cast<std::uint8_t>(random.Range(0, 256));
        inputs.push_back(std::move(noise));
    }
    for (const Bytes& in : inputs) {
        Relay(in.data(), in.size());
        Session(in.data(), in.size());
    }
}

// A file that cannot be opened gives an empty result, so callers have to check for that.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Bytes> KeptCorpus(const char* target) {
    std::vector<Bytes> out;
    const std::filesystem::path dir = std::filesystem::path(ORVANE_FUZZ_CORPUS_DIR) / target;
    // Iterating over a missing directory would throw; the empty list lets the caller's check name
    // the target instead.
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) out.push_back(ReadFile(entry.path()));
    return out;
}

TEST(FuzzCorpus, TheKeptCorpusReplaysThroughEveryTarget) {
    using Target = int (*)(const std::uint8_t*, std::size_t);
    // The names double as directory names in the corpus, so a new target needs a directory with at
    // least one input.
    const std::pair<const char*, Target> targets[] = {
        {"message", Message}, {"datagram", Datagram}, {"relay", Relay}, {"session", Session}};
    for (const auto& [name, target] : targets) {
        const auto corpus = KeptCorpus(name);
        EXPECT_FALSE(corpus.empty()) << name;
        for (const Bytes& b : corpus) target(b.data(), b.size());
    }
}

TEST(FuzzCorpus, TheSessionHarnessBuildsRemoteObjects) {
    // The probe's layout in the harness matches the template, so fuzzed spawns attach and
    // their properties, poses and call arguments are decoded on the client.
    const Bytes seed = ReadFile(std::filesystem::path(ORVANE_FUZZ_CORPUS_DIR) / "session/seed-3");
    ASSERT_FALSE(seed.empty());
    // Guards the harness itself: if its layout and the template drifted apart, spawns would be
    // refused and the code behind them would go unfuzzed without any sign.
    EXPECT_GE(SessionRemoteObjects(seed.data(), seed.size()), 1u);
}

}  // namespace
}  // namespace orv::fuzz
