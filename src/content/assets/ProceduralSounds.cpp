/*
 * Renders the game's sound effects, music loops and one spoken cue from arithmetic alone, as mono
 * clips at 22050 samples a second. Each generator fills a float buffer sample by sample from
 * oscillators, noise, filters and envelopes, and may overshoot the range -1 to 1. SynthesiseSound
 * picks the generator by name and passes its buffer to ToClip, which scales it and converts it to
 * 16-bit samples. AddProceduralSounds registers one callback per name that leads back to
 * SynthesiseSound. Noise, filter memory and phases are locals of each generator, so no sound
 * depends on which others were rendered before it.
 */
#include "content/assets/ProceduralSounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/assets/AssetNames.hpp"
#include "engine/audio/AudioClipLibrary.hpp"

namespace orv {

namespace {
constexpr int kRate = 22050;
constexpr float kTau = 6.2831853f;

// White noise from a linear congruential generator that relies on unsigned wrap-around. The fixed
// seed gives every new instance the same sequence.
struct Noise {
    std::uint32_t s = 0x1234567u;
    float Next() {
        s = s * 1664525u + 1013904223u;
        // Dropping the low eight bits, the least random ones of such a generator, leaves 24 bits,
        // which a float holds exactly. Dividing by 2^23 and subtracting 1 maps them to -1 up to
        // just below 1.
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

// A two-pole resonator (formants, band-pass sweeps), normalised to unit gain at its peak.
struct Resonator {
    // The last two outputs are the filter's whole memory, so one instance must serve a single
    // stream, in sample order. The frequency may change at every step without a break in the
    // output.
    float y1 = 0, y2 = 0;
    float Step(float x, float freq, float bandwidth) {
        // The pole radius stays below 1 for any positive bandwidth, so the ringing dies away. A
        // bandwidth of 300 Hz gives about 0.958; a narrower one moves closer to 1 and rings
        // longer.
        const float r = std::exp(-3.14159265f * bandwidth / kRate);
        const float a1 = 2.0f * r * std::cos(kTau * freq / kRate), a2 = -r * r;
        const float y = (1.0f - r) * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

std::vector<float> Buffer(float seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.0f);
}
float T(std::size_t i) {
    return static_cast<float>(i) / kRate;
}
// Linear fade-in from 0 to 1 over `a` seconds, so that a sound does not start with a click.
float Attack(float t, float a) {
    return t < a ? t / a : 1.0f;
}

AudioClipRef ToClip(std::string_view name, const std::vector<float>& samples, float gain = 1.0f) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(name);
    clip->sampleRate = kRate;
    clip->channels = 1;
    clip->samples.reserve(samples.size());
    float peak = 1e-6f;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    // Loud buffers are scaled down to `gain`, but quiet ones are not raised. With a gain of 0.8, a
    // peak of 2 gives k = 0.4 and a loudest sample of 0.8, stored as 25600; a peak of 0.5 keeps k
    // = 0.8 and is stored as 12800.
    const float k = gain / std::max(peak, 1.0f);
    for (float s : samples) {
        clip->samples.push_back(
            static_cast<std::int16_t>(std::lround(std::clamp(s * k, -1.0f, 1.0f) * 32000.0f)));
    }
    return clip;
}

std::vector<float> Laser() {
    auto b = Buffer(0.24f);
    float phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        // The phase is summed step by step because the pitch falls from 1760 Hz towards 260 Hz;
        // this keeps the wave continuous while its frequency changes.
        phase += kTau * (1500.0f * std::exp(-t * 16.0f) + 260.0f) / kRate;
        const float wave = 0.5f * std::sin(phase) + 0.3f * (std::sin(phase) > 0 ? 1.0f : -1.0f) +
                           0.2f * std::sin(phase * 2.0f);
        b[i] = wave * std::exp(-t * 10.0f) * Attack(t, 0.003f) * 0.8f;
    }
    return b;
}

std::vector<float> Explosion() {
    auto b = Buffer(1.7f);
    Noise n;
    float lp = 0, lp2 = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        // This is a smoothing factor per sample, not a frequency. It falls from 0.27 towards 0.02,
        // so the noise grows duller as the blast fades; the two filters in a row make the cut
        // steeper.
        const float cutoff = 0.02f + 0.25f * std::exp(-t * 4.0f);
        lp += (n.Next() - lp) * cutoff;
        lp2 += (lp - lp2) * cutoff;
        const float thump =
            std::sin(kTau * (48.0f + 40.0f * std::exp(-t * 8.0f)) * t) * std::exp(-t * 3.5f);
        b[i] =
            std::tanh((lp2 * 5.0f + thump * 0.8f) * std::exp(-t * 2.0f) * Attack(t, 0.004f) * 1.5f);
    }
    return b;
}

std::vector<float> Hit() {
    auto b = Buffer(0.16f);
    Noise n;
    float lp = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        lp += (n.Next() - lp) * 0.35f;
        b[i] =
            lp * std::exp(-t * 35.0f) + 0.8f * std::sin(kTau * 190.0f * t) * std::exp(-t * 28.0f);
    }
    return b;
}

// Mixes notes into one buffer by adding, so overlapping notes sound together, and cuts off
// whatever runs past `total`. `brightness` sets the level of the third and fifth harmonics; 0
// leaves pure sines.
std::vector<float> Tones(const std::vector<std::array<float, 3>>& notes, float total,
                         float brightness) {
    // Each note: start, length, frequency.
    auto b = Buffer(total);
    for (const auto& [start, length, freq] : notes) {
        const auto first = static_cast<std::size_t>(start * kRate);
        const auto count = static_cast<std::size_t>(length * kRate);
        for (std::size_t j = 0; j < count && first + j < b.size(); ++j) {
            const float t = T(j);
            // Besides the short attack, each note fades to zero over its last 20 ms: one of 0.11 s
            // starts to fade at 0.09 s.
            const float env = Attack(t, 0.005f) * std::min(1.0f, (length - t) / 0.02f);
            const float p = kTau * freq * t;
            b[first + j] += (std::sin(p) + brightness * std::sin(3.0f * p) / 3.0f +
                             brightness * std::sin(5.0f * p) / 5.0f) *
                            env * 0.6f;
        }
    }
    return b;
}

// Six notes start 0.2 s apart and last 0.19 s, which leaves a 10 ms gap between them. The last
// ends at 1.19 s, just inside the 1.2 s buffer.
std::vector<float> Alarm() {
    std::vector<std::array<float, 3>> notes;
    for (int i = 0; i < 6; ++i)
        notes.push_back({0.2f * static_cast<float>(i), 0.19f, i % 2 ? 660.0f : 880.0f});
    return Tones(notes, 1.2f, 0.8f);
}

std::vector<float> LowEnergy() {
    return Tones({{0.0f, 0.11f, 700.0f}, {0.16f, 0.11f, 560.0f}, {0.32f, 0.16f, 440.0f}}, 0.5f,
                 0.3f);
}

std::vector<float> LowHealth() {
    auto b = Tones({{0.0f, 0.09f, 520.0f}, {0.45f, 0.09f, 520.0f}}, 0.9f, 0.5f);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        // Two double thuds, each pair 0.16 s apart, with the second pair 0.45 s after the first,
        // the same spacing as the two beeps.
        for (float beat : {0.1f, 0.26f, 0.55f, 0.71f}) {
            const float u = t - beat;
            // Before its beat a thud must be skipped: with a negative `u` the exponential would
            // grow instead of decaying.
            if (u >= 0) b[i] += std::sin(kTau * 62.0f * u) * std::exp(-u * 18.0f) * 0.9f;
        }
    }
    return b;
}

std::vector<float> Coin() {
    auto b = Buffer(0.42f);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        const float f = t < 0.07f ? 988.0f : 1319.0f;
        // Time within the current note: it restarts at 0.07 s, so the second, higher note gets its
        // own attack and decay.
        const float u = t < 0.07f ? t : t - 0.07f;
        const float env = Attack(u, 0.003f) * std::exp(-u * (t < 0.07f ? 6.0f : 9.0f));
        b[i] = (std::sin(kTau * f * t) + 0.3f * std::sin(kTau * 2.0f * f * t)) * env * 0.7f;
    }
    return b;
}

std::vector<float> Boost() {
    auto b = Buffer(0.95f);
    Noise n;
    Resonator r;
    float phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        // Progress from 0 to 1. The divisor must match the buffer's length, or the half-sine
        // envelope below would not close at the end of the clip.
        const float k = t / 0.95f;
        phase += kTau * (110.0f + 380.0f * k * k) / kRate;
        const float env = std::sin(3.14159265f * k) * (0.6f + 0.4f * k);
        b[i] =
            (r.Step(n.Next(), 400.0f + 2600.0f * k, 300.0f) * 6.0f + 0.35f * std::sin(phase)) * env;
    }
    return b;
}

// A rocket motor lighting: a hiss that opens up and recedes, over a low rumble.
std::vector<float> MissileLaunch() {
    auto b = Buffer(0.9f);
    Noise n;
    Resonator r;
    float lp = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        lp += (n.Next() - lp) * 0.08f;
        // The hiss takes its own draw from the noise stream, separate from the rumble's. Its
        // centre slides from 1800 Hz down to about 990 Hz at the end.
        const float hiss = r.Step(n.Next(), 1800.0f - 900.0f * t, 900.0f) * 5.0f;
        const float env = Attack(t, 0.02f) * std::exp(-t * 3.2f);
        b[i] = (hiss + lp * 2.5f) * env;
    }
    return b;
}

// The beam's hum: whole cycles of every partial in one second, so the clip loops without a
// click.
std::vector<float> BeamHum() {
    auto b = Buffer(1.0f);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        // The wobble must also fit whole turns into the clip, and 6 Hz does. It moves the level
        // between 0.4 and 1.0.
        const float wobble = 0.7f + 0.3f * std::sin(kTau * 6.0f * t);
        b[i] = (0.5f * std::sin(kTau * 110.0f * t) + 0.3f * std::sin(kTau * 220.0f * t) +
                0.15f * std::sin(kTau * 333.0f * t) + 0.1f * std::sin(kTau * 880.0f * t)) *
               wobble;
    }
    return b;
}

// A very large blast: a deep, long thump with a rolling tail.
std::vector<float> NuclearBlast() {
    auto b = Buffer(4.0f);
    Noise n;
    float lp = 0, lp2 = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        const float cutoff = 0.01f + 0.12f * std::exp(-t * 2.0f);
        lp += (n.Next() - lp) * cutoff;
        lp2 += (lp - lp2) * cutoff;
        const float thump =
            std::sin(kTau * (28.0f + 30.0f * std::exp(-t * 3.0f)) * t) * std::exp(-t * 1.2f);
        // Swells the noise between 0.6 and 1.4 times its level, 1.7 times a second; the thump is
        // left steady.
        const float roll = 1.0f + 0.4f * std::sin(kTau * 1.7f * t);
        b[i] =
            std::tanh((lp2 * 9.0f * roll + thump) * std::exp(-t * 0.9f) * Attack(t, 0.01f) * 1.8f);
    }
    return b;
}

// Equal temperament: 0 is 440 Hz, and every 12 steps double or halve it, so -12 gives 220 Hz.
float NoteHz(int semitonesFromA4) {
    return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f);
}

// A calm loop for the menus: four pad chords with a slow bell arpeggio, 16 s, seamless.
std::vector<float> MenuMusic() {
    constexpr float kChord = 4.0f, kLoop = 16.0f;
    auto b = Buffer(kLoop);
    const int chords[4][4] = {
        {-12, -9, -5, 0}, {-16, -12, -9, -4}, {-21, -17, -14, -9}, {-14, -10, -7, -2}};
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        float s = 0;
        for (int c = 0; c < 4; ++c) {
            // Raised-cosine window over 1.5 chords, wrapped, so neighbours cross-fade.
            float u = std::fmod(t - static_cast<float>(c) * kChord + kLoop, kLoop);
            // Each chord sounds for 6 s but the next starts after 4, so they overlap by 2 s. At t
            // = 1, chord 0 has u = 1 and the last chord, begun at 12 s, has u = 5, so both sound;
            // chord 1 has u = 13 and is skipped. Adding kLoop keeps the argument of fmod from
            // going negative.
            if (u > kChord * 1.5f) continue;
            const float w = 0.5f - 0.5f * std::cos(kTau * u / (kChord * 1.5f));
            for (int note : chords[c]) {
                const float f = NoteHz(note);
                // The slightly detuned partials beat slowly against the true ones, which keeps the
                // held chord moving.
                s += w * (std::sin(kTau * f * t) + 0.3f * std::sin(kTau * 2.003f * f * t) +
                          0.15f * std::sin(kTau * 0.997f * f * t));
            }
        }
        // Bell arpeggio on eighth notes.
        const int step = static_cast<int>(t / 0.5f);
        const float u = t - static_cast<float>(step) * 0.5f;
        // Eight steps of half a second make one 4 s chord, so the bell runs through the chord's
        // four notes twice, an octave up. At t = 5.2 the step is 10: chord 1, third note, -9 + 12
        // = 3, about 523 Hz.
        const int chord = (step / 8) % 4;
        const float f = NoteHz(chords[chord][step % 4] + 12);
        s += 0.5f * std::sin(kTau * f * u) * std::exp(-u * 5.0f) * Attack(u, 0.004f);
        b[i] = s * 0.18f;
    }
    return b;
}

// A driving loop for battle: kick, hats, a bass line and stabs at 128 beats a minute, 4 bars.
std::vector<float> BattleMusic() {
    constexpr float kBeat = 60.0f / 128.0f;
    auto b = Buffer(16.0f * kBeat);
    Noise n;
    float hp = 0, lastNoise = 0, bassLp = 0;
    const int bass[4] = {-31, -31, -28, -26};  // D2 D2 F2 G2 per bar
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = T(i);
        const float beatPos = std::fmod(t, kBeat);
        const float kick = std::sin(kTau * (50.0f + 90.0f * std::exp(-beatPos * 30.0f)) * beatPos) *
                           std::exp(-beatPos * 9.0f);
        // Shifted by half a beat, so the hats fall midway between the kicks.
        const float offPos = std::fmod(t + kBeat * 0.5f, kBeat);
        const float white = n.Next();
        // A high-pass filter: it passes on changes in the noise rather than its level, so
        // `lastNoise` may only be updated after this line.
        hp = 0.6f * (hp + white - lastNoise);
        lastNoise = white;
        const float hat = hp * std::exp(-offPos * 45.0f) * 0.5f;
        const int bar = static_cast<int>(t / (4.0f * kBeat)) % 4;
        const float eighth = std::fmod(t, kBeat * 0.5f);
        // Every fourth eighth note jumps up an octave. At t = 0.8 the eighth is number 3, so the
        // bass plays -31 + 12 = -19, about 147 Hz.
        const float f =
            NoteHz(bass[bar] + ((static_cast<int>(t / (kBeat * 0.5f)) % 4 == 3) ? 12 : 0));
        const float saw = 2.0f * std::fmod(f * t, 1.0f) - 1.0f;
        // The filter opens to 0.30 at each eighth note and closes towards 0.05, which gives the
        // saw its plucked sound.
        bassLp += (saw - bassLp) * (0.05f + 0.25f * std::exp(-eighth * 20.0f));
        const float bassV =
            bassLp * std::min(1.0f, (kBeat * 0.5f - eighth) / 0.01f) * Attack(eighth, 0.003f);
        const float barPos = std::fmod(t, 4.0f * kBeat);
        float stab = 0;
        for (float at : {kBeat * 1.5f, kBeat * 3.0f}) {
            const float u = barPos - at;
            if (u >= 0 && u < 0.3f) {
                for (int k : {0, 3, 7}) stab += std::sin(kTau * NoteHz(bass[bar] + 24 + k) * u);
                // Scaling the running sum is right only while a single stab can be open. The two
                // start about 0.70 s and 1.41 s into the bar and last 0.3 s, so they never
                // overlap.
                stab *= std::exp(-u * 10.0f) * 0.12f;
            }
        }
        b[i] = std::tanh(kick * 0.9f + hat + bassV * 0.55f + stab);
    }
    return b;
}

// "Ready… fight!": a formant voice (pulse train through three vowel resonators) with noise
// for the consonants.
std::vector<float> BattleStartVoice() {
    struct Segment {
        float length;
        std::array<float, 3> from, to;  // formants
        float voiced, noise;
    };
    const std::array<float, 3> kE{530, 1840, 2480}, kI{300, 2250, 3000}, kA{750, 1150, 2450},
        kR{420, 1300, 1600};
    const std::vector<Segment> segments = {
        {0.07f, kR, kR, 0.7f, 0.0f}, {0.16f, kR, kE, 1.0f, 0.0f}, {0.03f, kE, kE, 0.2f, 0.3f},
        {0.22f, kE, kI, 1.0f, 0.0f}, {0.28f, kI, kI, 0.0f, 0.0f}, {0.09f, kA, kA, 0.0f, 0.6f},
        {0.30f, kA, kI, 1.0f, 0.0f}, {0.03f, kI, kI, 0.0f, 0.0f}, {0.05f, kI, kI, 0.0f, 0.9f},
    };
    // The extra tenth of a second stays silent after the last segment.
    float total = 0.1f;
    for (const auto& s : segments) total += s.length;
    auto b = Buffer(total);
    Noise n;
    // The filters live outside the segment loop, so their ringing carries over and the sounds run
    // into each other.
    std::array<Resonator, 3> res;
    float phase = 0, env = 0;
    std::size_t i = 0;
    float elapsed = 0;
    for (const auto& s : segments) {
        const auto count = static_cast<std::size_t>(s.length * kRate);
        for (std::size_t j = 0; j < count && i < b.size(); ++j, ++i) {
            const float k = static_cast<float>(j) / static_cast<float>(count);
            const float t = elapsed + T(j);
            const float f0 = 150.0f - 40.0f * t / total;
            phase += f0 / kRate;
            if (phase >= 1.0f) phase -= 1.0f;
            const float pulse = std::exp(-phase * 12.0f) - 0.08f;  // glottal-like pulse train
            const float target = s.voiced > 0 || s.noise > 0 ? 1.0f : 0.0f;
            // Moves 0.4% of the way per sample, a time constant of about 11 ms, so the voice fades
            // into and out of the silent segments without a click.
            env += (target - env) * 0.004f;
            float x = pulse * s.voiced + n.Next() * s.noise * 0.4f;
            float y = x;
            for (int f = 0; f < 3; ++f) {
                const float freq = s.from[f] + (s.to[f] - s.from[f]) * k;
                // The resonators run in series, each shaping the output of the one before.
                y = res[f].Step(y, freq, 80.0f + 40.0f * f) * (f == 0 ? 4.0f : 3.0f);
            }
            b[i] = (y + x * s.noise * 0.3f) * env;
        }
        elapsed += s.length;
    }
    return b;
}
}  // namespace

// The last argument of each line is the sound's peak ceiling, which balances the clips against
// each other. Every call renders afresh. A new sound needs a line here as well as a place in the
// list below.
AudioClipRef SynthesiseSound(std::string_view name) {
    if (name == Sounds::kLaser) return ToClip(name, Laser(), 0.8f);
    if (name == Sounds::kExplosion) return ToClip(name, Explosion(), 0.95f);
    if (name == Sounds::kHit) return ToClip(name, Hit(), 0.8f);
    if (name == Sounds::kAlarm) return ToClip(name, Alarm(), 0.6f);
    if (name == Sounds::kLowEnergy) return ToClip(name, LowEnergy(), 0.6f);
    if (name == Sounds::kLowHealth) return ToClip(name, LowHealth(), 0.7f);
    if (name == Sounds::kCoin) return ToClip(name, Coin(), 0.7f);
    if (name == Sounds::kBoost) return ToClip(name, Boost(), 0.7f);
    if (name == Sounds::kMenuMusic) return ToClip(name, MenuMusic(), 0.5f);
    if (name == Sounds::kBattleMusic) return ToClip(name, BattleMusic(), 0.55f);
    if (name == Sounds::kBattleStartVoice) return ToClip(name, BattleStartVoice(), 0.9f);
    if (name == Sounds::kMissileLaunch) return ToClip(name, MissileLaunch(), 0.7f);
    if (name == Sounds::kBeamHum) return ToClip(name, BeamHum(), 0.5f);
    if (name == Sounds::kNuclearBlast) return ToClip(name, NuclearBlast(), 1.0f);
    return nullptr;
}

void AddProceduralSounds(AudioClipLibrary& library) {
    for (std::string_view name :
         {Sounds::kLaser, Sounds::kExplosion, Sounds::kHit, Sounds::kAlarm, Sounds::kLowEnergy,
          Sounds::kLowHealth, Sounds::kCoin, Sounds::kBoost, Sounds::kMenuMusic,
          Sounds::kBattleMusic, Sounds::kBattleStartVoice, Sounds::kMissileLaunch, Sounds::kBeamHum,
          Sounds::kNuclearBlast}) {
        // The callback holds only a view of the name, so the text behind it must outlive the
        // callback.
        library.AddGenerated(std::string(name), [name] { return SynthesiseSound(name); });
    }
}

}  // namespace orv
