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
#include "platform/sys/ServiceNotify.h"
#include "platform/sys/Signals.h"
#include "platform/ui/Despachante.h"
#include "update/cDownload.h"

namespace quelvo {

class TFileLog;
struct TFalha;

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
    void SetImportarHabilitado(bool) override {}
    void Esconde() override;
    void Mostra() override {}
    void Termina() override { Terminado = true; }

    std::string Caption, RazaoSocial, Cnpj, Status, Intervalo;
    bool Terminado = false;

private:
    std::ostream& FOut;
    bool FImpresso = false;
};

// Runs `tick` whenever the enabled timer's interval has passed, and the tasks posted to
// `despachante` (when given) as they arrive, until a termination signal arrives or `terminado` says
// so; a tick in progress always runs to its end. With `servico`, the service manager gets a sign of
// life on every turn of the loop, and a watchdog's interval bounds every wait to half of it; a tick
// that hangs sends none, so the manager restarts the service.
void ExecutaLaco(THeadlessTimer& timer, const std::function<void()>& tick, const TTerminationSignals& sinais,
                 const std::function<bool()>& terminado, TDespachanteFila* despachante = nullptr,
                 TServiceNotifier* servico = nullptr);

struct TSaude;

// The service's health where technicians look: after every tick the service manager's status line
// ("Com falha · Última troca com a Scanntech: …", which `systemctl status` shows), and one line on
// `erros` (the journal) when the state changes, none while it stays.
class TSaudeServico {
public:
    TSaudeServico(TServiceNotifier& servico, std::ostream& erros) : FServico(servico), FErros(erros) {}
    void Mostra(const TSaude& saude);

private:
    TServiceNotifier& FServico;
    std::ostream& FErros;
    int FEstado = -1;  // the state of the last line written; none yet
};

// The service's update downloader: the program's downloader, writing a line to `erros` at the
// start and each time the download passes another tenth of the length its server announced.
class TDownloadServico final : public iDownload {
public:
    TDownloadServico(std::string pasta, IDespachante& despachante, std::ostream& erros);

    void Baixar(const std::string& url) override;
    void Stop() override { FDownload.Stop(); }
    int64_t TamanhoAnunciado() const override { return FDownload.TamanhoAnunciado(); }

private:
    TCDownload FDownload;
    std::ostream& FErros;
    int FDecimo = -1;  // the last tenth written
};

// How service mode reports a failure that escaped a tick, since nobody watches its window: a line on
// standard error (`erros`; the log's mirror writes it when the log has one) and an entry of the file
// log. Never raises.
void RelataFalhaServico(TFileLog& log, std::ostream& erros, const TFalha& falha);

// The whole program in service mode. Exit status: 0 after a clean stop, 1 when the start-up could
// not connect or another monitor holds the store's database, 3 when the tick of --once failed
// outside the steps' own guards.
int ExecutaServico(const TOpcoes& opcoes);

}  // namespace quelvo
