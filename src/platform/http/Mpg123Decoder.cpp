/*
 * Turns a whole MPEG stream held in memory into 16-bit samples through libmpg123's feed interface.
 * DecodeMp3 creates the clip and hands it to Decode, which fixes the output format, feeds all the
 * bytes at once and then reads until the input is used up. The clip is returned only when Decode
 * succeeds; otherwise the caller gets null and, if it passed `error`, the reason.
 */
#include "platform/http/Mpg123Decoder.hpp"

#include <mpg123.h>

#include <memory>

namespace orv {
namespace {
struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

// Decodes into `out`; false with `error` set when the bytes are not audio.
bool Decode(const std::vector<std::uint8_t>& bytes, double maxSeconds, AudioClip& out,
            std::string& error) {
    if (bytes.empty()) {
        error = "no audio data";
        return false;
    }
    int rc = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> h(mpg123_new(nullptr, &rc));
    if (!h) {
        error = std::string("mpg123: ") + mpg123_plain_strerror(rc);
        return false;
    }
    out.sampleRate = 0;
    out.channels = 0;
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Always 16-bit signed output, whatever the rate and channel count of the stream.
    mpg123_format_none(h.get());
    // With the format list emptied, each supported rate is added back with 16-bit output only. The
    // int16_t cast in the read loop depends on this.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.get()) != MPG123_OK ||
        mpg123_feed(h.get(), bytes.data(), bytes.size()) != MPG123_OK) {
        error = std::string("mpg123: ") + mpg123_strerror(h.get());
        return false;
    }
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        size_t done = 0;
        rc = mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
        // A new format is reported once a frame header has been parsed. Rate and channels are
        // stored before samples are added, so they are set when the length is checked.
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h.get(), &rate, &channels, &encoding);
            out.sampleRate = static_cast<int>(rate);
            out.channels = channels;
        }
        if (done > 0) {
            const auto* p = reinterpret_cast<const std::int16_t*>(buffer.data());
            // `done` counts bytes: a full buffer of 16384 gives 8192 samples.
            out.samples.insert(out.samples.end(), p, p + done / sizeof(std::int16_t));
            // Checked after each chunk, so a small input that expands enormously stops within one
            // buffer of the limit.
            if (out.length() > maxSeconds) {
                error = "audio longer than the limit";
                return false;
            }
        }
        // Everything was fed up front, so a request for more input marks the end of the data and
        // is not an error.
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
            error = std::string("mpg123: ") + mpg123_strerror(h.get());
            return false;
        }
    }
    // Bytes without a single MPEG frame can run out without an error code, leaving the rate at 0.
    if (out.sampleRate <= 0 || out.channels <= 0 || out.samples.empty()) {
        error = "not MPEG audio";
        return false;
    }
    return true;
}
}  // namespace

AudioClipRef Mpg123Decoder::DecodeMp3(const std::vector<std::uint8_t>& bytes, std::string name,
                                      std::string* error) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    std::string problem;
    if (!Decode(bytes, maxSeconds_, *clip, problem)) {
        if (error) *error = problem;
        return nullptr;
    }
    return clip;
}

}  // namespace orv
