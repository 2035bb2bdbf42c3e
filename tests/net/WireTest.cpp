// The bounded serializer and the message encodings: round trips, and rejection of bad data.
#include <gtest/gtest.h>

#include <limits>

#include "core/Random.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Quantize.hpp"
#include "net/Wire.hpp"

namespace orv::net {
namespace {

// A valid spawn that the tests below copy and then spoil in one place. The entries of
// layout.fields and values belong together by index, so a test that adds or resizes a field has to
// supply a value to match. The first field is fixed at 32 bits, the second has a variable length
// and the third is a single bit.
Message SampleSpawn() {
    Message m;
    m.type = MessageType::Spawn;
    m.spawn.id = {PlayerId{3}, 70000};
    m.spawn.templateName = "Serenity1";
    m.spawn.inputAuthority = PlayerId{3};
    m.spawn.stateAuthority = PlayerId{3};
    m.spawn.position = {1, -2, 3.5f};
    m.spawn.rotation = glm::normalize(Quat(0.9f, 0.1f, 0.2f, 0.3f));
    m.spawn.layout.fields = {{false, 32}, {true, 128}, {false, 1}};
    m.spawn.layout.rpcs = {{RpcSources::InputAuthority, RpcTargets::All},
                           {RpcSources::All, RpcTargets::StateAuthority}};
    // Each value is written to a stream of its own, because a field value is kept as separate
    // bytes with its own bit count. The count can't be worked out from the bytes: the flag in c
    // uses 1 bit of its only byte.
    WriteStream a, b, c;
    float f = 5.5f;
    a.Float(f);
    std::string s = "Ann";
    b.String(s, 128);
    c.Bits(1, 1);
    for (WriteStream* w : {&a, &b, &c})
        m.spawn.values.push_back({w->bytes(), static_cast<std::uint16_t>(w->bitCount())});
    return m;
}

// Messages for the round trip test. Setting m = {} between entries keeps the fields of one message
// from leaking into the next. Some types appear more than once to cover their optional parts, such
// as an Answer with and without a proof, or an Rpc whose arguments are cleared while its target
// stays the same.
std::vector<Message> Samples() {
    std::vector<Message> out;
    Message m;
    m.type = MessageType::Hello;
    m.version = kProtocolVersion;
    m.text = "Ann";
    out.push_back(m);
    m = {};
    m.type = MessageType::Challenge;
    m.salt.assign(kChallengeSaltBytes, 7);
    m.nonce.assign(kChallengeNonceBytes, 9);
    out.push_back(m);
    m = {};
    m.type = MessageType::Answer;
    out.push_back(m);  // no password known
    m.proof.assign(kChallengeAnswerBytes, 3);
    out.push_back(m);
    m = {};
    m.type = MessageType::Notice;
    m.text = "Welcome";
    out.push_back(m);
    m = {};
    m.type = MessageType::Removed;
    m.text = "kicked by the operator";
    out.push_back(m);
    m = {};
    m.type = MessageType::Welcome;
    m.player = PlayerId{2};
    m.master = PlayerId{1};
    m.maxPlayers = 16;
    m.text = "Orvane";
    out.push_back(m);
    m = {};
    m.type = MessageType::PlayerLeft;
    m.player = PlayerId{1};
    m.master = PlayerId{4};
    out.push_back(m);
    out.push_back(SampleSpawn());
    m = {};
    m.type = MessageType::Rpc;
    m.rpc = {{PlayerId{2}, 9}, 3, {1, 2, 3}, PlayerId{2}};
    out.push_back(m);
    m.rpc.args.clear();
    out.push_back(m);
    m = {};
    m.type = MessageType::Despawn;
    m.id = {PlayerId{0}, 1};
    out.push_back(m);
    m = {};
    m.type = MessageType::Heir;
    m.player = PlayerId{3};
    m.ipv4 = 0xC0A80107u;
    m.port = 50123;
    m.token.fill(5);
    out.push_back(m);
    m.port = 0;  // asked to stand by
    out.push_back(m);
    m = {};
    m.type = MessageType::Heir;  // nobody can take the battle over
    out.push_back(m);
    m = {};
    m.type = MessageType::Standby;
    m.port = 50123;
    out.push_back(m);
    m = {};
    m.type = MessageType::HeirKey;
    m.player = PlayerId{4};
    m.text = "Bo";
    m.token.fill(8);
    m.lastPlayer = 9;
    out.push_back(m);
    m = {};
    m.type = MessageType::HandOver;
    out.push_back(m);
    return out;
}

// Takes each sample through encode, measure, decode and encode again, then damages the bytes. A
// new message type is covered here only once Samples() returns one.
TEST(Wire, EveryMessageReadsBackAsWritten) {
    for (Message& m : Samples()) {
        SCOPED_TRACE(static_cast<int>(m.type));
        auto bytes = EncodeMessage(m);
        ASSERT_FALSE(bytes.empty());
        MeasureStream measure;
        ASSERT_TRUE(SerializeMessage(measure, m));
        // The measured size is in bits and the encoding is in whole bytes, so the sum rounds up:
        // 314 bits give (314 + 7) / 8 = 40 bytes, while an exact 320 still give 40.
        EXPECT_EQ((measure.bitCount() + 7) / 8, bytes.size());
        Message back;
        ASSERT_TRUE(DecodeMessage(bytes, back));
        // Comparing encodings instead of fields allows for quantized poses: the decoded pose may
        // differ from the sample's, but it has to land on the same grid point when it is written
        // again.
        EXPECT_EQ(EncodeMessage(back), bytes);
        // Every truncation fails cleanly; so does a trailing byte.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            // Every shorter length has to fail because the last byte holds at least one used bit.
            // Padding never fills a whole byte, so no prefix is a complete message.
            Message partial;
            EXPECT_FALSE(DecodeMessage(std::span(bytes).first(n), partial)) << n;
        }
        // Zero is the hardest trailing byte to notice, since it looks like padding. Less than a
        // byte of padding is legitimate, so a whole spare byte has to be refused.
        bytes.push_back(0);
        EXPECT_FALSE(DecodeMessage(bytes, back));
    }
}

TEST(Wire, AHandOverNamesItsHeirsFieldsInTheirDeclaredWidths) {
    // type u5, player varuint (u4 + u1 per group), u32 address, u16 port, 32-byte key.
    Message heir;
    heir.type = MessageType::Heir;
    heir.player = PlayerId{3};
    heir.ipv4 = 0x7F000001u;
    heir.port = 7777;
    // Player 3 fits in one group of 4 value bits and 1 continuation bit, so the sum is 314 bits,
    // or 40 bytes once rounded up. A player number above 15 would need a second group and change
    // the expected size.
    EXPECT_EQ(EncodeMessage(heir).size(), (5u + 5u + 32u + 16u + 256u + 7u) / 8u);
    Message back;
    ASSERT_TRUE(DecodeMessage(EncodeMessage(heir), back));
    EXPECT_EQ(back.ipv4, 0x7F000001u);
    EXPECT_EQ(back.port, 7777);
    // A key for nobody is not a message the heir reads.
    Message key;
    // The player is left at its default. The refusal shows on the writing side as an empty result,
    // which is how EncodeMessage reports failure throughout these tests.
    key.type = MessageType::HeirKey;
    EXPECT_TRUE(EncodeMessage(key).empty());
}

// The sender's table and the receiver's table have to see the same spawns in the same order,
// because an index means something only to a reader that has decoded the spawn which spelled the
// template out. Here sent belongs to the writer, heard is a reader that never got that spawn, and
// fresh is one that did.
TEST(Wire, ALinkNamesATemplateByIndexOnceItWasSpelledOut) {
    SpawnTemplateTable sent, heard;
    Message first = SampleSpawn();
    // This call also records the template in sent, so it has to come before the shorthand is
    // encoded. The plain encoding passes no table and leaves sent alone.
    const auto full = EncodeMessage(first, &sent);
    const auto plain = EncodeMessage(first);
    ASSERT_FALSE(full.empty());
    // Only the bit that asks the receiver to keep it, and a bit a field for its recent values.
    EXPECT_LE(full.size(), plain.size() + 1);
    Message second = SampleSpawn();
    second.spawn.id.serial += 1;
    const auto shorthand = EncodeMessage(second, &sent);
    // Adding the name's length back still leaves the shorthand shorter than the full form, so more
    // than the name was saved: the layout isn't repeated either.
    EXPECT_LT(shorthand.size() + first.spawn.templateName.size(), full.size());
    // The same name with another layout is another template.
    Message other = SampleSpawn();
    // The template name stays and only one rpc goes. If the table were keyed by name alone, this
    // spawn would be sent as an index and the receiver would build it with the wrong rpcs.
    other.spawn.layout.rpcs.pop_back();
    EXPECT_GT(EncodeMessage(other, &sent).size(), shorthand.size());

    Message back;
    // Without the link's table (or before the template was spelled out) an index is malformed.
    EXPECT_FALSE(DecodeMessage(shorthand, back));
    EXPECT_FALSE(DecodeMessage(shorthand, back, &heard));
    // A plain spawn does not ask the receiver to keep anything; a relay without a table turns
    // away one that does.
    ASSERT_TRUE(DecodeMessage(plain, back, &heard));
    EXPECT_EQ(heard.size(), 0u);
    EXPECT_FALSE(DecodeMessage(full, back));
    SpawnTemplateTable fresh;
    // The order matters: decoding the full spawn fills fresh, and only then can the shorthand be
    // resolved.
    ASSERT_TRUE(DecodeMessage(full, back, &fresh));
    ASSERT_TRUE(DecodeMessage(shorthand, back, &fresh));
    EXPECT_EQ(back.spawn.templateName, second.spawn.templateName);
    EXPECT_EQ(back.spawn.layout, second.spawn.layout);
    EXPECT_EQ(back.spawn.id, second.spawn.id);
    EXPECT_EQ(back.spawn.values, second.spawn.values);
}

/// A bolt as its owner announces it: a pose sample and rotation, damage, shooter, a flag.
Message BoltSpawn(PlayerId owner, std::uint32_t serial, Vec3 at, float damage,
                  const std::string& shooter) {
    Message m;
    m.type = MessageType::Spawn;
    m.spawn.id = {owner, serial};
    m.spawn.templateName = "leaserBolt1";
    m.spawn.inputAuthority = owner;
    m.spawn.stateAuthority = owner;
    // The order of the formats has to match the order of the values built below: motion, rotation,
    // damage, shooter, flag.
    m.spawn.layout.fields = {NetCodec<NetMotion>::kFormat, NetCodec<NetRotation>::kFormat,
                             NetCodec<float>::kFormat, NetCodec<FixedString32>::kFormat,
                             NetCodec<bool>::kFormat};
    NetMotion motion{at, {0, 0, 300}, 77, 0};
    NetRotation rotation{glm::normalize(Quat(0.9f, 0.1f, 0.2f, 0.3f))};
    FixedString32 name(shooter);
    bool hit = false;
    // Takes its argument by reference because Serialize also adjusts the variable it writes. After
    // the calls below, motion and rotation hold the quantized pose, which is then copied into the
    // spawn so that both descriptions of the pose agree.
    auto value = [](auto& v) {
        WriteStream w;
        NetCodec<std::remove_reference_t<decltype(v)>>::Serialize(w, v);
        return FieldValue{w.bytes(), static_cast<std::uint16_t>(w.bitCount())};
    };
    m.spawn.values = {value(motion), value(rotation), value(damage), value(name), value(hit)};
    // Quantized as the wire carries them.
    m.spawn.position = motion.position;
    m.spawn.rotation = rotation.value;
    return m;
}

// One pair of tables lives through all the cases, so their order is part of the test: each row
// depends on what the earlier rows left in the tables. The last row goes back to damage 12 after a
// 40, which shows that a new value doesn't push out the one before it.
TEST(Wire, ALinksSpawnsNameRecentValuesAndTakeThePoseFromTheirFields) {
    SpawnTemplateTable sent, heard;
    const PlayerId ann{3}, bo{4};
    struct Case {
        const char* what;
        Message spawn;
        // False only means that no size is checked for the row, not that the encoding has to be
        // long.
        bool shorter;  ///< names its damage and shooter by reference
    };
    std::vector<Case> cases = {
        {"first of its template", BoltSpawn(ann, 500, {10, 20, 30}, 12, "Ann"), false},
        {"same shooter, next serial", BoltSpawn(ann, 501, {14, 20, 30}, 12, "Ann"), true},
        {"another shooter", BoltSpawn(bo, 20, {-5, 0, 7}, 12, "Bo"), false},
        {"the first shooter again", BoltSpawn(ann, 505, {18, 20, 30}, 12, "Ann"), true},
        {"a new damage", BoltSpawn(ann, 506, {18, 21, 30}, 40, "Ann"), false},
        {"the old damage again", BoltSpawn(ann, 507, {18, 22, 30}, 12, "Ann"), true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept apart so that the comparisons below don't depend on whether encoding changes the
        // message it is given.
        const Message want = c.spawn;
        Message alone = c.spawn;
        const auto plain = EncodeMessage(alone);
        const auto bytes = EncodeMessage(c.spawn, &sent);
        ASSERT_FALSE(bytes.empty());
        if (c.shorter) {
            EXPECT_LE(bytes.size() + 6, plain.size());
        }
        Message back;
        // A truncated copy leaves the receiver's table as it was.
        EXPECT_FALSE(DecodeMessage(std::span(bytes).first(bytes.size() - 1), back, &heard));
        // The same table is used again after the failed attempt. Had the truncated copy been
        // recorded, heard would no longer match sent, and later references could pick the wrong
        // value.
        ASSERT_TRUE(DecodeMessage(bytes, back, &heard));
        EXPECT_EQ(back.spawn.id, want.spawn.id);
        EXPECT_EQ(back.spawn.inputAuthority, want.spawn.inputAuthority);
        EXPECT_EQ(back.spawn.stateAuthority, want.spawn.stateAuthority);
        EXPECT_EQ(back.spawn.values, want.spawn.values);
        // The pose is the pose sample's, not sent twice.
        EXPECT_EQ(back.spawn.position, want.spawn.position);
        EXPECT_LT(AngleBetween(back.spawn.rotation, want.spawn.rotation), 0.2f);
    }
    // A reader whose table lacks what the spawn names (this shooter's values) turns it away.
    Message next = BoltSpawn(ann, 508, {1, 2, 3}, 12, "Ann");
    // Ann's template and values are already in sent, so these bytes refer to them without spelling
    // them out.
    const auto bytes = EncodeMessage(next, &sent);
    SpawnTemplateTable other;
    Message first = BoltSpawn(bo, 1, {1, 2, 3}, 12, "Bo");
    SpawnTemplateTable scratch;
    // Bo's spawn teaches other the template but not Ann's values, so the failure below comes from
    // the missing value and not from an unknown template. The scratch table is separate so that
    // the template is spelled out here and sent stays untouched. Reusing first as the target works
    // because its encoding is complete before decoding starts.
    ASSERT_TRUE(DecodeMessage(EncodeMessage(first, &scratch), first, &other));
    Message back;
    EXPECT_FALSE(DecodeMessage(bytes, back, &other)) << "a recent value it never had";
    EXPECT_FALSE(DecodeMessage(bytes, back)) << "no table at all";
}

TEST(Wire, ALayoutRoleMustFitItsField) {
    Message m = SampleSpawn();
    // One bit is neither a pose sample nor a rotation.
    m.spawn.layout.fields[2].role = FieldRole::Motion;
    EXPECT_TRUE(EncodeMessage(m).empty());
    m.spawn.layout.fields[2].role = FieldRole::Rotation;
    EXPECT_TRUE(EncodeMessage(m).empty());
    // Restoring the role makes the same message valid again, so the role alone caused the two
    // refusals.
    m.spawn.layout.fields[2].role = FieldRole::Plain;
    EXPECT_FALSE(EncodeMessage(m).empty());
}

TEST(Wire, ASpawnPoseIsQuantized) {
    Message m = SampleSpawn();
    m.spawn.position = {1000.3f, -2.01f, 8000.0f};
    Message back;
    ASSERT_TRUE(DecodeMessage(EncodeMessage(m), back));
    // The tolerance is the same for 8000 as for -2.01, since the grid has a fixed step and the
    // error doesn't grow with distance.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.spawn.position[i], m.spawn.position[i], 0.005f);
    EXPECT_LT(AngleBetween(back.spawn.rotation, m.spawn.rotation), 0.2f);
}

TEST(Wire, RejectsValuesOutsideTheirBounds) {
    Message spawn = SampleSpawn();
    spawn.spawn.position.x = std::numeric_limits<float>::quiet_NaN();
    Message out;
    // The refusal may come from either side: if the encoder returns no bytes, decoding an empty
    // buffer fails as well.
    EXPECT_FALSE(DecodeMessage(EncodeMessage(spawn), out));
    spawn = SampleSpawn();
    // All four components are zero, so the quaternion has no length to normalize by and stands for
    // no rotation.
    spawn.spawn.rotation = Quat(0, 0, 0, 0);
    EXPECT_FALSE(DecodeMessage(EncodeMessage(spawn), out));
    // A string field's length beyond its declared size.
    WriteStream w;
    w.Bits(static_cast<int>(MessageType::Refuse) - 1, 4);
    w.Bits(200, BitsFor(kMaxReasonBytes));
    EXPECT_FALSE(DecodeMessage(w.bytes(), out));
    // An unknown message type.
    WriteStream t;
    t.Bits(15, 4);
    EXPECT_FALSE(DecodeMessage(t.bytes(), out));
    // A challenge whose salt or nonce is short, an answer of the wrong length.
    Message challenge;
    challenge.type = MessageType::Challenge;
    // One byte short, with the nonce at its proper length, so only the salt can be the cause. The
    // second half swaps the roles: a full salt and a nonce of 5 bytes.
    challenge.salt.assign(kChallengeSaltBytes - 1, 1);
    challenge.nonce.assign(kChallengeNonceBytes, 1);
    EXPECT_FALSE(DecodeMessage(EncodeMessage(challenge), out));
    challenge.salt.assign(kChallengeSaltBytes, 1);
    challenge.nonce.assign(5, 1);
    EXPECT_FALSE(DecodeMessage(EncodeMessage(challenge), out));
    Message answer;
    answer.type = MessageType::Answer;
    answer.proof.assign(kChallengeAnswerBytes - 1, 1);
    EXPECT_FALSE(DecodeMessage(EncodeMessage(answer), out));
    // A message that does not fit is not encoded.
    Message big = SampleSpawn();
    big.spawn.layout.fields.assign(64, {true, 256});
    // 2056 bits are exactly the 257 bytes given, so each value's count agrees with its data. The
    // 64 values come to 16448 bytes.
    big.spawn.values.assign(64, {std::vector<std::uint8_t>(257, 'x'), 2056});
    EXPECT_TRUE(EncodeMessage(big).empty());
}

TEST(Wire, VarUintAndIntStayWithinTheirDeclaredWidths) {
    // The values sit on the edges of the 4-bit groups: 15 is the largest that fits in one group,
    // 16 needs a second, 65535 fills four and 4294967295 fills all eight groups of a 32-bit width.
    for (std::uint64_t v : {0ull, 15ull, 16ull, 65535ull, 4294967295ull}) {
        WriteStream w;
        w.VarUint(v, 32);
        ReadStream r(w.bytes());
        std::uint64_t back;
        ASSERT_TRUE(r.VarUint(back, 32));
        EXPECT_EQ(back, v);
    }
    // Continuation bits that never stop, and a value above the width.
    WriteStream w;
    // All five bits are set, so each group says that another follows. Four groups already cover
    // the 16 bits allowed, and ten are written, so the reader has to stop at the width and not
    // wait for the data to end.
    for (int i = 0; i < 10; ++i) w.Bits(0x1F, 5);
    ReadStream r(w.bytes());
    std::uint64_t v;
    EXPECT_FALSE(r.VarUint(v, 16));
    WriteStream over;
    over.Bits(7, BitsFor(10));
    ReadStream ro(over.bytes());
    int x;
    EXPECT_TRUE(ro.Int(x, 0, 10));
    WriteStream bad;
    // 15 fits in the 4 bits that a range of 0 to 10 needs but lies above 10. The width alone can't
    // keep such values out, so Int has to check the bound after reading.
    bad.Bits(15, BitsFor(10));
    ReadStream rb(bad.bytes());
    EXPECT_FALSE(rb.Int(x, 0, 10));
}

// Checks 500 random poses against the rounding error of the grid. The seed is fixed, so a failing
// pose comes up again on the next run.
TEST(Wire, PosesSurviveQuantizationWithinTheirGrid) {
    orv::Random random(9);
    for (int i = 0; i < 500; ++i) {
        NetMotion m{{random.Range(-5000.0f, 5000.0f), random.Range(-5000.0f, 5000.0f),
                     random.Range(-5000.0f, 5000.0f)},
                    {random.Range(-500.0f, 500.0f), 0, random.Range(-500.0f, 500.0f)},
                    77,
                    2};
        // Saved first because Serialize writes the quantized value back into m. Comparing with m
        // afterwards would hide the rounding error that this test measures.
        const NetMotion original = m;
        WriteStream w;
        ASSERT_TRUE(NetCodec<NetMotion>::Serialize(w, m));
        // A fixed-size field has to fill exactly the size its format declares, whatever the
        // values.
        EXPECT_EQ(w.bitCount(), NetCodec<NetMotion>::kFormat.size);
        ReadStream r(w.bytes());
        NetMotion back;
        ASSERT_TRUE(NetCodec<NetMotion>::Serialize(r, back));
        // Rounding moves each axis by at most half a grid step. With all three axes at that worst
        // case the distance is half a step times the square root of 3, about 1.73, and 1.8 leaves
        // a little room for float error.
        EXPECT_LE(Distance(back.position, original.position), 0.5f / kPositionScale * 1.8f);
        EXPECT_LE(Distance(back.velocity, original.velocity), 0.5f / kVelocityScale * 1.8f);
        EXPECT_EQ(back.tick, 77);
        EXPECT_EQ(back.teleports, 2);

        NetRotation q{glm::normalize(Quat(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f),
                                          random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)))};
        WriteStream wq;
        NetRotation copy = q;
        ASSERT_TRUE(NetCodec<NetRotation>::Serialize(wq, copy));
        EXPECT_EQ(wq.bitCount(), 32u);
        ReadStream rq(wq.bytes());
        NetRotation qb;
        ASSERT_TRUE(NetCodec<NetRotation>::Serialize(rq, qb));
        EXPECT_LT(AngleBetween(q.value, qb.value), 0.25f);
    }
}

TEST(Wire, PosesBeyondTheGridArriveAtTheNearestLimit) {
    // The limits count grid steps, so dividing by the scale turns them back into the largest
    // position and velocity the wire can carry.
    const float maxPosition = static_cast<float>(kPositionLimit) / kPositionScale;
    const float maxVelocity = static_cast<float>(kVelocityLimit) / kVelocityScale;
    const struct {
        float position, velocity;
        float expectPosition, expectVelocity;
    } cases[] = {
        {0, 0, 0, 0},
        {maxPosition, maxVelocity, maxPosition, maxVelocity},
        {-maxPosition, -maxVelocity, -maxPosition, -maxVelocity},
        {maxPosition + 1, maxVelocity + 1, maxPosition, maxVelocity},
        {-maxPosition - 1, -maxVelocity - 1, -maxPosition, -maxVelocity},
        {1e30f, -1e30f, maxPosition, -maxVelocity},
        {-1e30f, 1e30f, -maxPosition, maxVelocity},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0, 0},
    };
    // A finite value beyond the grid is clamped, so 1e30 arrives as the limit, but NaN and
    // infinity arrive as 0. Writing succeeds in each of these cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " / " + std::to_string(c.velocity));
        // The second nonzero component carries the opposite sign, so each row tests both ends of
        // the range. For maxPosition + 1, x has to arrive as maxPosition and y as -maxPosition.
        Vec3 position(c.position, -c.position, 0), velocity(c.velocity, 0, -c.velocity);
        WriteStream w;
        ASSERT_TRUE(SerializeQuantizedVec3(w, position, kPositionScale, kPositionLimit));
        ASSERT_TRUE(SerializeQuantizedVec3(w, velocity, kVelocityScale, kVelocityLimit));
        ReadStream r(w.bytes());
        Vec3 p, v;
        // The reads repeat the order, scales and limits of the writes, because the two vectors
        // share one stream.
        ASSERT_TRUE(SerializeQuantizedVec3(r, p, kPositionScale, kPositionLimit));
        ASSERT_TRUE(SerializeQuantizedVec3(r, v, kVelocityScale, kVelocityLimit));
        EXPECT_FLOAT_EQ(p.x, c.expectPosition);
        EXPECT_FLOAT_EQ(p.y, c.expectPosition == 0 ? 0.0f : -c.expectPosition);
        EXPECT_FLOAT_EQ(v.x, c.expectVelocity);
        EXPECT_FLOAT_EQ(v.z, c.expectVelocity == 0 ? 0.0f : -c.expectVelocity);
    }
}

}  // namespace
}  // namespace orv::net
