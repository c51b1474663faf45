/*
 * Turns SIGTERM and SIGINT into a flag and a byte in a pipe for as long as a TTerminationSignals
 * lives. The pipe exists before the handler is installed, and the previous handlers are back
 * before the pipe is closed. Flag, pipe and saved handlers are shared by the whole process, so
 * only one instance may live at a time.
 */
#include "platform/sys/Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace quelvo {
namespace {

// A signal handler can reach nothing but these.
volatile std::sig_atomic_t gReceived = 0;
int gPipe[2] = {-1, -1};
struct sigaction gPreviousTerm, gPreviousInt;

void OnSignal(int) {
    const int saved = errno;
    gReceived = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TTerminationSignals::TTerminationSignals() {
    gReceived = 0;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // Database and HTTP calls in progress go on as if nothing happened.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &gPreviousTerm);
    sigaction(SIGINT, &sa, &gPreviousInt);
}

TTerminationSignals::~TTerminationSignals() {
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
    sigaction(SIGINT, &gPreviousInt, nullptr);
    for (int& fd : gPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool TTerminationSignals::Received() const {
    return gReceived != 0;
}

int TTerminationSignals::Descriptor() const {
    return gPipe[0];
}

void TTerminationSignals::Wait(std::chrono::milliseconds limit) const {
    // The byte stays in the pipe, so a signal that lands between this check and the poll still
    // makes poll return at once.
    if (Received()) return;
    pollfd fd{gPipe[0], POLLIN, 0};
    const long long ms = limit.count() < 0 ? -1 : limit.count();
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
}

}  // namespace quelvo
