/*
 * Turns a whole MP3 in memory into one AudioClip. The bytes are fed to mpg123 in a single piece,
 * then read back in blocks until the decoder asks for more input, which here means the end. The
 * first format report fixes the clip's rate, channels and length limit, and must come before any
 * samples. Each failure goes through Fail, so the caller gets either a complete clip or null.
 */
#include "platform/audio/Mpg123AudioDecoder.hpp"

#include <mpg123.h>

#include <memory>

namespace orv {

namespace {
// Lets unique_ptr release the decoder on every return path, the early failures included.
struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

// Returns null so that a failing step can report and leave in one statement; `error` may be null.
AudioClipRef Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return nullptr;
}
}  // namespace

AudioClipRef Mpg123AudioDecoder::DecodeMp3(const std::vector<std::uint8_t>& bytes, std::string name,
                                           std::string* error) {
    if (bytes.empty()) return Fail(error, "no MP3 data");
    if (bytes.size() > kMaxInputBytes) return Fail(error, "MP3 data too large");

    int rc = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> h(mpg123_new(nullptr, &rc));
    if (!h) return Fail(error, std::string("mpg123: ") + mpg123_plain_strerror(rc));
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Only signed 16-bit output, at whatever rate and channel count the stream has.
    mpg123_format_none(h.get());
    // The previous call cleared all output formats, so a rate missing from this list would not be
    // decoded at its own rate.
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
        mpg123_format(h.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_feed(h.get()) != MPG123_OK) return Fail(error, "mpg123: cannot open feed");
    if (mpg123_feed(h.get(), bytes.data(), bytes.size()) != MPG123_OK) {
        return Fail(error, std::string("mpg123: ") + mpg123_strerror(h.get()));
    }

    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    bool haveFormat = false;
    std::size_t maxSamples = 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        std::size_t done = 0;
        rc = mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h.get(), &rate, &channels, &encoding);
            // A clip has one rate and channel count for all its samples. A repeated report of the
            // same format is accepted.
            if (haveFormat && (rate != clip->sampleRate || channels != clip->channels)) {
                return Fail(error, "MP3 stream changes format midway");
            }
            clip->sampleRate = static_cast<int>(rate);
            clip->channels = channels;
            // Counted in single samples over all channels: 900 s of 44100 Hz stereo allows 900 *
            // 44100 * 2 = 79,380,000.
            maxSamples =
                static_cast<std::size_t>(kMaxSeconds * static_cast<double>(rate) * channels);
            haveFormat = true;
        }
        if (done > 0) {
            if (!haveFormat) return Fail(error, "MP3 data without a format");
            const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
            // `done` is in bytes, so a full 65,536-byte block adds 32,768 samples. The limit is
            // checked after each block, so the clip overshoots by one block at most before it is
            // refused.
            clip->samples.insert(clip->samples.end(), s, s + done / sizeof(std::int16_t));
            if (clip->samples.size() > maxSamples) return Fail(error, "MP3 clip too long");
        }
        // Tested after the append, because the last read can deliver samples along with the end
        // status.
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
            return Fail(error, std::string("mpg123: ") + mpg123_strerror(h.get()));
        }
    }
    // Input without a single decodable frame ends the loop normally and is caught here.
    if (!haveFormat || clip->samples.empty()) return Fail(error, "no audio frames in the MP3 data");
    return clip;
}

}  // namespace orv
