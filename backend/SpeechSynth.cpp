/*
 * Turns text into 16-bit samples with espeak-ng and those samples into an MP3 held in a string
 * with LAME. The constructor starts espeak-ng and keeps its sample rate, where 0 means that speech
 * is unavailable. SpeakToMp3 chains the two steps. The espeak part runs under one process-wide
 * mutex, while encoding uses a LAME handle of its own per call and needs no lock.
 */
#include "backend/SpeechSynth.hpp"

#include <espeak-ng/speak_lib.h>
#include <lame.h>

#include <mutex>

#include "core/Log.hpp"

namespace orv {
namespace {

// espeak-ng keeps all of its state in the process, whoever calls it: one initialisation and
// one synthesis at a time, however many servers the process runs.
std::mutex& EspeakMutex() {
    // A function-local static is built on first use, so it is ready even for a caller that runs
    // during static initialisation.
    static std::mutex m;
    return m;
}

// Runs the initialisation once and remembers the outcome, so a failed start stays 0 and is not
// tried again. The DONT_EXIT flag makes espeak-ng return an error instead of ending the process
// when its data is absent.
int EspeakSampleRate() {
    static const int rate = [] {
        const int r =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
        return r > 0 ? r : 0;
    }();
    return rate;
}

// espeak-ng calls this repeatedly with blocks of samples and finally with a null wav. The target
// vector arrives through user_data, which is the last argument given to espeak_Synth.
int Collect(short* wav, int count, espeak_EVENT* events) {
    if (wav && count > 0 && events) {
        auto* out = static_cast<std::vector<std::int16_t>*>(events->user_data);
        out->insert(out->end(), wav, wav + count);
    }
    return 0;  // continue
}

}  // namespace

SpeechSynth::SpeechSynth(Log& log, std::string voice) : log_(log), voice_(std::move(voice)) {
    std::lock_guard lock(EspeakMutex());
    sampleRate_ = EspeakSampleRate();
    if (!sampleRate_) log_.Error("espeak-ng could not start: speech is off");
}

bool SpeechSynth::Synthesize(std::string_view text, SpeechPcm& out) {
    out.samples.clear();
    out.sampleRate = sampleRate_;
    if (!sampleRate_) return false;
    const std::string input(text);
    {
        std::lock_guard lock(EspeakMutex());
        espeak_SetSynthCallback(&Collect);
        // The voice is set on each call because the setting belongs to the process and another
        // SpeechSynth may have chosen a different one.
        if (espeak_SetVoiceByName(voice_.c_str()) != EE_OK) {
            log_.Error("espeak-ng has no voice " + voice_);
            return false;
        }
        if (!input.empty()) {
            // The size includes the terminating zero, which is why the view was copied into a
            // std::string.
            const espeak_ERROR rc = espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER,
                                                 0, espeakCHARS_UTF8, nullptr, &out.samples);
            if (rc != EE_OK || espeak_Synchronize() != EE_OK) {
                log_.Error("espeak-ng synthesis failed");
                return false;
            }
        }
    }
    // A clip of no samples would be no MPEG stream at all: give it a tenth of a second of quiet.
    const size_t minimum = static_cast<size_t>(sampleRate_ / 10);
    // Short speech is padded as well: at 22050 Hz anything under 2205 samples is filled up with
    // zeros to that length.
    if (out.samples.size() < minimum) out.samples.resize(minimum, 0);
    return true;
}

std::string SpeechSynth::EncodeMp3(const SpeechPcm& pcm) {
    if (pcm.sampleRate <= 0 || pcm.samples.empty()) return {};
    lame_global_flags* gf = lame_init();
    if (!gf) return {};
    lame_set_in_samplerate(gf, pcm.sampleRate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, 64);
    lame_set_quality(gf, 5);
    // The tag frame is meant to be filled in after encoding, which a constant-bitrate clip built
    // in memory does not need.
    lame_set_bWriteVbrTag(gf, 0);
    std::string mp3;
    if (lame_init_params(gf) == 0) {
        const size_t n = pcm.samples.size();
        // LAME's documented worst case is 1.25 times the sample count plus 7200 bytes: 22050
        // samples reserve 22050 + 5512 + 7200 = 34762 bytes.
        mp3.resize(n + n / 4 + 7200);
        int written = lame_encode_buffer(gf, pcm.samples.data(), nullptr, static_cast<int>(n),
                                         reinterpret_cast<unsigned char*>(mp3.data()),
                                         static_cast<int>(mp3.size()));
        if (written >= 0) {
            // LAME holds back samples until a frame is full; the flush writes the last frames
            // right behind the bytes already encoded, and the string is then cut to the real
            // total.
            const int flushed =
                lame_encode_flush(gf, reinterpret_cast<unsigned char*>(mp3.data()) + written,
                                  static_cast<int>(mp3.size()) - written);
            if (flushed >= 0) {
                mp3.resize(static_cast<size_t>(written + flushed));
            } else {
                mp3.clear();
            }
        } else {
            mp3.clear();
        }
    }
    // Reached on success and on failure alike, so the handle is released on each path after
    // lame_init succeeds.
    lame_close(gf);
    if (mp3.empty()) log_.Error("LAME could not encode a speech clip");
    return mp3;
}

std::string SpeechSynth::SpeakToMp3(std::string_view text) {
    SpeechPcm pcm;
    if (!Synthesize(text, pcm)) return {};
    return EncodeMp3(pcm);
}

}  // namespace orv
