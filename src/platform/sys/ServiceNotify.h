#pragma once
// Tells the service manager (systemd) how the service is doing: ready after its start-up, alive
// while its main thread makes progress, stopping on request. Nothing is sent when the program was
// not started by a service manager that listens (NOTIFY_SOCKET unset).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

class TServiceNotifier {
public:
    // Reads the notification socket and the watchdog interval from the environment.
    TServiceNotifier();

    // A service manager listens.
    bool Active() const { return FActive; }
    // How often the manager wants a sign of life; none when it watches nothing.
    std::optional<std::chrono::microseconds> WatchdogInterval() const { return FWatchdog; }

    // The start-up is done; `status` is the line the manager shows for the service.
    void Ready(std::string_view status);
    // The line the manager shows for the service from now on.
    void Status(std::string_view status);
    // A sign of life. Must come from the thread whose progress it vouches for; calls closer together
    // than a quarter of the watchdog interval are dropped, so progress points may call it freely.
    void Watchdog();
    // The service ends by request.
    void Stopping();

private:
    void Send(const std::string& state) const;
    static std::string UmaLinha(std::string_view status);

    bool FActive = false;
    std::optional<std::chrono::microseconds> FWatchdog;
    std::chrono::steady_clock::time_point FLastPing{};
};

}  // namespace quelvo
