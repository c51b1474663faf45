#pragma once
// The tray program's dispatcher: tasks are posted to Qt's event loop of the main thread, so they
// also run inside the wait of a modal alert.

#include <QObject>

#include "platform/ui/Despachante.h"

namespace quelvo {

class TDespachanteQt final : public IDespachante {
public:
    // Create on the main thread, after the application object.
    TDespachanteQt() = default;

    void Posta(std::function<void()> tarefa) override;

private:
    // Tasks are posted to this object: those still queued when it goes are dropped.
    QObject FContexto;
};

}  // namespace quelvo
