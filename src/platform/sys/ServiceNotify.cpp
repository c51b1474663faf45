#include "platform/sys/ServiceNotify.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace quelvo {

TServiceNotifier::TServiceNotifier() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    FActive = socket != nullptr && *socket != '\0';
    if (!FActive) return;
    std::uint64_t usec = 0;
    // Also checks WATCHDOG_PID: a watchdog meant for another process is not ours to feed.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) FWatchdog = std::chrono::microseconds(usec);
}

void TServiceNotifier::Send(const std::string& state) const {
    if (FActive) sd_notify(0, state.c_str());
}

std::string TServiceNotifier::UmaLinha(std::string_view status) {
    // One line: a line break would start another assignment.
    std::string linha;
    for (char c : status) linha += (c == '\n' || c == '\r') ? ' ' : c;
    return linha;
}

void TServiceNotifier::Status(std::string_view status) {
    Send("STATUS=" + UmaLinha(status));
}

void TServiceNotifier::Ready(std::string_view status) {
    Send("READY=1\nSTATUS=" + UmaLinha(status));
    FLastPing = std::chrono::steady_clock::now();
}

void TServiceNotifier::Watchdog() {
    if (!FActive || !FWatchdog) return;
    const auto now = std::chrono::steady_clock::now();
    if (FLastPing != std::chrono::steady_clock::time_point{} && now - FLastPing < *FWatchdog / 4) return;
    FLastPing = now;
    Send("WATCHDOG=1");
}

void TServiceNotifier::Stopping() {
    Send("STOPPING=1\nSTATUS=Encerrando após o trabalho em andamento");
}

}  // namespace quelvo
