#pragma once
// Service mode: the same start-up and cycle without a window system. Alerts go to standard error,
// the window's texts are printed once the start-up is done, and SIGTERM or SIGINT end the program
// after the tick in progress.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

#include "monitor/Opcoes.h"
#include "monitor/uPrincipal.h"

namespace quelvo {

class THeadlessTimer final : public ITimer {
public:
    using TClock = std::chrono::steady_clock;

    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool enabled) override;
    int Interval() const override { return FInterval; }
    void SetInterval(int milliseconds) override;

    // When the next event is due (meaningful while enabled).
    TClock::time_point Proximo() const { return FProximo; }
    // Counts the next interval from now.
    void Rearma() { FProximo = TClock::now() + std::chrono::milliseconds(FInterval); }

private:
    bool FEnabled = false;
    int FInterval = 1000;
    TClock::time_point FProximo{};
};

// The main window as text: remembers what it would show and prints it when it hides itself at the
// end of the start-up.
class TPrincipalTexto final : public IPrincipalView {
public:
    explicit TPrincipalTexto(std::ostream& out) : FOut(out) {}

    void SetCaption(std::string_view text) override { Caption = text; }
    void SetRazaoSocial(std::string_view text) override { RazaoSocial = text; }
    void SetCnpj(std::string_view text) override { Cnpj = text; }
    void SetStatus(std::string_view text) override { Status = text; }
    void SetIntervalo(std::string_view text) override { Intervalo = text; }
    void SetImportarHabilitado(bool enabled) override { ImportarHabilitado = enabled; }
    void Esconde() override;
    void Mostra() override {}
    void Termina() override { Terminado = true; }

    std::string Caption, RazaoSocial, Cnpj, Status, Intervalo;
    bool ImportarHabilitado = true;
    bool Terminado = false;

private:
    std::ostream& FOut;
    bool FImpresso = false;
};

// SIGTERM and SIGINT, caught while an instance lives: they only set a flag and wake the loop.
class TSinaisTermino {
public:
    TSinaisTermino();
    ~TSinaisTermino();
    TSinaisTermino(const TSinaisTermino&) = delete;
    TSinaisTermino& operator=(const TSinaisTermino&) = delete;

    bool Recebido() const;
    // Waits until the signal arrives or the time passes (negative: no limit).
    void Espera(std::chrono::milliseconds limite) const;
    // Becomes readable when the signal arrives, for an event loop to watch.
    int Descritor() const;
};

// Runs `tick` whenever the enabled timer's interval has passed, until a termination signal arrives
// or `terminado` says so; a tick in progress always runs to its end.
void ExecutaLaco(THeadlessTimer& timer, const std::function<void()>& tick, const TSinaisTermino& sinais,
                 const std::function<bool()>& terminado);

// The whole program in service mode. Exit status: 0 after a clean stop, 1 when the start-up could
// not connect, 2 when the tick of --once failed outside the steps' own guards.
int ExecutaServico(const TOpcoes& opcoes);

}  // namespace quelvo
