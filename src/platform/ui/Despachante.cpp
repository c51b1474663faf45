#include "platform/ui/Despachante.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>

namespace quelvo {

TDespachanteFila::TDespachanteFila() {
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) FPipe[0] = FPipe[1] = -1;
}

TDespachanteFila::~TDespachanteFila() {
    for (int& fd : FPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TDespachanteFila::Posta(std::function<void()> tarefa) {
    {
        const std::lock_guard<std::mutex> trava(FMutex);
        FFila.push_back(std::move(tarefa));
    }
    // A full pipe already wakes the loop; the byte is only a signal.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(FPipe[1], &byte, 1);
}

std::size_t TDespachanteFila::Executa() {
    char lixo[256];
    while (::read(FPipe[0], lixo, sizeof lixo) > 0) {
    }
    std::deque<std::function<void()>> prontas;
    {
        const std::lock_guard<std::mutex> trava(FMutex);
        prontas.swap(FFila);
    }
    for (auto& tarefa : prontas) {
        try {
            tarefa();
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
        } catch (...) {
            std::cerr << "unknown failure in a task of the main thread" << std::endl;
        }
    }
    return prontas.size();
}

void TDespachanteFila::Aguarda(std::chrono::milliseconds limite) const {
    pollfd fd{FPipe[0], POLLIN, 0};
    const long long ms = limite.count() < 0 ? -1 : limite.count();
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
}

}  // namespace quelvo
