/*
 * Makes one blocking request with its own short-lived curl handle and reports whether it
 * completed. HTTP error statuses count as answers, because curl is not told to fail on them.
 */
#include "platform/http/BackendProbe.hpp"

#include <curl/curl.h>

namespace orv {

namespace {
// Claims the whole chunk as consumed; returning less would make curl abort the transfer.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}
}  // namespace

bool BackendAnswers(const std::string& baseUrl, std::chrono::milliseconds timeout,
                    std::string& why) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        why = "libcurl could not start";
        return false;
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, baseUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return true;
    // The buffer can be empty on failure, so curl's general text for the code stands in.
    why = error[0] ? error : curl_easy_strerror(rc);
    return false;
}

}  // namespace orv
