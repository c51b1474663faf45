/*
 * Announced length and body retrieval over HTTP, each call on a fresh libcurl handle that closes
 * with it. ContentLength and DownloadTo both build a TTransfer, which checks the scheme and sets
 * the shared options, then add their own options before Perform runs the exchange and turns a curl
 * error into ERequestError. During a download libcurl hands each block to WriteBlock, and a TSink
 * on DownloadTo's stack carries the descriptor, byte count and cancel state between the callbacks
 * and the caller. The descriptor stays the caller's to close.
 */
#include "platform/http/Download.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/Text.h"

namespace quelvo::http {
namespace {

struct TCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool HasHttpScheme(const std::string& url) {
    const std::string head = LowerCaseAscii(url.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

// 1500 ms gives (1500 + 999) / 1000 = 2 s, and 1000 ms stays 1 s. Zero or less becomes 1, because
// libcurl takes a low-speed time of 0 as no limit at all.
long WholeSecondsUp(std::chrono::milliseconds t) {
    const long long ms = t.count();
    return ms <= 0 ? 1 : static_cast<long>((ms + 999) / 1000);
}

TFailureKind Classify(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return TFailureKind::HostNotResolved;
        case CURLE_COULDNT_CONNECT:
            return TFailureKind::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return TFailureKind::TimedOut;
        default:
            return TFailureKind::Other;
    }
}

// One transfer handle set up for `url`; the header list must outlive it.
class TTransfer {
public:
    TTransfer(const std::string& url, const TDownloadOptions& options) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (!HasHttpScheme(url))
            throw ERequestError(TFailureKind::Other, CURLE_URL_MALFORMAT,
                                "invalid address: '" + url + "' (no http:// or https://)");
        Easy.reset(curl_easy_init());
        if (!Easy)
            throw ERequestError(TFailureKind::Other, CURLE_FAILED_INIT, "request failed: no transfer handle");
        for (const auto& [name, value] : options.Headers) {
            curl_slist* more = curl_slist_append(Headers.get(), (name + ": " + value).c_str());
            if (!more)
                throw ERequestError(TFailureKind::Other, CURLE_OUT_OF_MEMORY,
                                    "request failed: out of memory");
            // The append returns the head of a list that still contains the old nodes, so
            // ownership is released before reset; reset alone would free nodes now in use. When
            // the append fails, the old list is still owned and is freed as the exception leaves.
            Headers.release();
            Headers.reset(more);
        }
        CURL* e = Easy.get();
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, Headers.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, Error);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
        // Under 1 byte per second for the whole read time-out ends the transfer as timed out, so a
        // slow but steady body is not cut off.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, WholeSecondsUp(options.ReadTimeout));
    }

    CURL* Handle() const { return Easy.get(); }

    void Perform(const std::string& url) {
        // Emptied first so that an error without a text of its own falls back to
        // curl_easy_strerror below.
        Error[0] = '\0';
        const CURLcode rc = curl_easy_perform(Easy.get());
        if (rc == CURLE_OK) return;
        throw ERequestError(Classify(rc), rc,
                            "download of " + url + " failed: " + (Error[0] ? Error : curl_easy_strerror(rc)));
    }

    long Status() const {
        long status = 0;
        curl_easy_getinfo(Easy.get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

private:
    std::unique_ptr<CURL, TCleanup> Easy;
    std::unique_ptr<curl_slist, TCleanup> Headers;
    char Error[CURL_ERROR_SIZE] = {};
};

// Cancelled is what tells a deliberate stop from a real write failure once Perform has thrown.
struct TSink {
    int Fd;
    std::int64_t Written = 0;
    const std::function<bool(std::int64_t)>* Progress;
    const std::atomic<bool>* Cancel = nullptr;
    bool Cancelled = false;
};

std::size_t WriteBlock(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<TSink*>(user);
    const std::size_t total = size * count;
    // One write may take only part of the block: of 16384 bytes it may accept 10000, and the next
    // pass offers the remaining 6384. A signal interruption is simply retried.
    for (std::size_t done = 0; done < total;) {
        const ssize_t n = ::write(sink.Fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;  // the transfer stops with a write error
        done += static_cast<std::size_t>(n);
    }
    sink.Written += static_cast<std::int64_t>(total);
    // An empty progress function is skipped. Returning 0 for a non-empty block makes libcurl fail
    // with a write error, so the flag has to be set first.
    if ((*sink.Progress && !(*sink.Progress)(sink.Written)) || (sink.Cancel && sink.Cancel->load())) {
        sink.Cancelled = true;
        return 0;
    }
    return total;
}

// libcurl calls this during idle spells too; a non-zero result aborts the transfer.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& sink = *static_cast<TSink*>(user);
    if (!sink.Cancel || !sink.Cancel->load()) return 0;
    sink.Cancelled = true;
    return 1;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

}  // namespace

std::int64_t ContentLength(const std::string& url, const TDownloadOptions& options) {
    TTransfer transfer(url, options);
    curl_easy_setopt(transfer.Handle(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(transfer.Handle(), CURLOPT_WRITEFUNCTION, &Discard);
    transfer.Perform(url);
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length < 0 ? -1 : static_cast<std::int64_t>(length);
}

int DownloadTo(const std::string& url, int fd, const TDownloadOptions& options,
               const std::function<bool(std::int64_t)>& progress) {
    TTransfer transfer(url, options);
    TSink sink{fd, 0, &progress, options.Cancel};
    if (options.Cancel) {
        curl_easy_setopt(transfer.Handle(), CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        curl_easy_setopt(transfer.Handle(), CURLOPT_XFERINFODATA, &sink);
        // libcurl leaves the progress callback off by default, so CheckCancel would not run
        // without this.
        curl_easy_setopt(transfer.Handle(), CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(transfer.Handle(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(transfer.Handle(), CURLOPT_WRITEFUNCTION, &WriteBlock);
    curl_easy_setopt(transfer.Handle(), CURLOPT_WRITEDATA, &sink);
    try {
        transfer.Perform(url);
    } catch (const ERequestError&) {
        // A stop from WriteBlock arrives as a write error and one from CheckCancel as an abort;
        // both leave here with the one code IsCancelled looks for.
        if (sink.Cancelled)
            throw ERequestError(TFailureKind::Other, CURLE_ABORTED_BY_CALLBACK,
                                "download of " + url + " cancelled");
        throw;
    }
    return static_cast<int>(transfer.Status());
}

// Holds equally for a stop through options.Cancel.
bool IsCancelled(const ERequestError& error) {
    return error.Code() == CURLE_ABORTED_BY_CALLBACK;
}

}  // namespace quelvo::http
