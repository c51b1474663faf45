#pragma once
// Fetching one file over HTTP: the length a server announces for it (HEAD), and its body written
// into an open file as it arrives (GET). Only http:// and https:// addresses are followed, and
// redirects are not, so nothing is fetched from a place the caller did not name.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/RestClient.h"

namespace quelvo::http {

struct TDownloadOptions {
    std::vector<std::pair<std::string, std::string>> Headers;  // sent in this order
    std::chrono::milliseconds ConnectTimeout{10000};
    // Longest wait without any data arriving; counted in whole seconds, rounded up.
    std::chrono::milliseconds ReadTimeout{30000};
    // When set, DownloadTo cancels as soon as it turns true: within about a second even while no
    // data arrives, where `progress` is only asked after a block.
    const std::atomic<bool>* Cancel = nullptr;
};

// The Content-Length of a HEAD answer; -1 when the answer carries none. Raises ERequestError
// when there is no answer.
std::int64_t ContentLength(const std::string& url, const TDownloadOptions& options);

// GETs the address and writes the body, whatever the status, to the open file descriptor `fd`.
// `progress` is called with the bytes written so far after every block; returning false from it
// cancels the transfer, as does options.Cancel. Returns the status. Raises ERequestError when there is no
// answer, when the body ends before the length the answer announced, when writing fails or when it was
// cancelled.
int DownloadTo(const std::string& url, int fd, const TDownloadOptions& options,
               const std::function<bool(std::int64_t)>& progress);

// True for the failure DownloadTo raises after progress returned false.
bool IsCancelled(const ERequestError& error);

}  // namespace quelvo::http
