#pragma once
// Work handed from another thread to the program's main thread, where every event handler runs.
// The tray program posts through Qt's event loop; the service drains a queue in its own loop.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace quelvo {

class IDespachante {
public:
    virtual ~IDespachante() = default;
    // Queues `tarefa` to run on the main thread, after what was posted before; returns at once.
    // Callable from any thread. Tasks still queued when the dispatcher goes away never run.
    virtual void Posta(std::function<void()> tarefa) = 0;
};

// The service's dispatcher: a queue that the main thread's loop drains, with a descriptor that is
// readable while tasks wait, so the loop can sleep on it beside other descriptors.
class TDespachanteFila final : public IDespachante {
public:
    TDespachanteFila();
    ~TDespachanteFila() override;
    TDespachanteFila(const TDespachanteFila&) = delete;
    TDespachanteFila& operator=(const TDespachanteFila&) = delete;

    void Posta(std::function<void()> tarefa) override;
    // Runs, on the calling (main) thread, the tasks queued so far; returns how many ran. A task
    // that raises is reported on standard error and the others still run.
    std::size_t Executa();
    // Waits until a task is queued or the time passes (negative: no limit).
    void Aguarda(std::chrono::milliseconds limite) const;
    int Descriptor() const { return FPipe[0]; }

private:
    std::mutex FMutex;
    std::deque<std::function<void()>> FFila;
    int FPipe[2] = {-1, -1};
};

}  // namespace quelvo
