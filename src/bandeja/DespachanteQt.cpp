/*
 * Queues each task for the event loop of the thread that FContexto belongs to and returns without
 * waiting for it; an exception from a task ends up on standard error.
 */
#include "bandeja/DespachanteQt.h"

#include <exception>
#include <iostream>

namespace quelvo {

void TDespachanteQt::Posta(std::function<void()> tarefa) {
    QMetaObject::invokeMethod(
        &FContexto,
        [tarefa = std::move(tarefa)] {
            // Qt's event loop must never see an exception.
            try {
                tarefa();
            } catch (const std::exception& e) {
                std::cerr << e.what() << std::endl;
            } catch (...) {
                std::cerr << "unknown failure in a task of the main thread" << std::endl;
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quelvo
