#pragma once
// The requests to end the program that a service receives (SIGTERM and SIGINT here), caught while
// an instance lives: they only set a flag and wake whoever waits for them, so the work in progress
// runs to its end.

#include <chrono>

namespace quelvo {

class TTerminationSignals {
public:
    TTerminationSignals();
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    bool Received() const;
    // Waits until a request arrives or the time passes (negative: no limit).
    void Wait(std::chrono::milliseconds limit) const;
    // Becomes readable when a request arrives, for an event loop to watch.
    int Descriptor() const;
};

}  // namespace quelvo
