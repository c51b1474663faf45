#include "monitor/ModoServico.h"

#include <iostream>
#include <optional>

#include "monitor/uMonitor.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/HeadlessUserInterface.h"

namespace quelvo {

void THeadlessTimer::SetEnabled(bool enabled) {
    if (enabled && !FEnabled) Rearma();
    FEnabled = enabled;
}

void THeadlessTimer::SetInterval(int milliseconds) {
    FInterval = milliseconds;
    if (FEnabled) Rearma();
}

void TPrincipalTexto::Esconde() {
    if (FImpresso) return;
    FImpresso = true;
    FOut << Caption << '\n'
         << "Razão social: " << RazaoSocial << '\n'
         << "CNPJ: " << Cnpj << '\n'
         << Status << ": " << Intervalo << '\n';
    FOut.flush();
}

void ExecutaLaco(THeadlessTimer& timer, const std::function<void()>& tick, const TTerminationSignals& sinais,
                 const std::function<bool()>& terminado) {
    using namespace std::chrono;
    while (!sinais.Received() && !terminado()) {
        const auto agora = THeadlessTimer::TClock::now();
        if (timer.Enabled() && agora >= timer.Proximo()) {
            timer.Rearma();
            tick();
            continue;
        }
        sinais.Wait(timer.Enabled() ? ceil<milliseconds>(timer.Proximo() - agora) : milliseconds(-1));
    }
}

void RelataFalhaServico(TFileLog& log, std::ostream& erros, const TFalha& falha) {
    erros << "tmImportaPromocaoTimer: " << falha.Mensagem << std::endl;
    try {
        log.GravaLogErro("", "", "tmImportaPromocaoTimer", falha, false);
    } catch (const std::exception& e) {
        erros << e.what() << std::endl;
    }
}

int ExecutaServico(const TOpcoes& opcoes) {
    TSystemClock clock;
    THeadlessUserInterface ui(opcoes.AssumeYes, std::cerr);
    THeadlessTimer timer;
    TPrincipalTexto view(std::cout);
    TMonitor monitor(clock, ui, view, timer, ProgramPath());

    auto tick = [&monitor] {
        const std::optional<TFalha> falha = monitor.ExecutaTick();
        if (falha) RelataFalhaServico(monitor.Log(), std::cerr, *falha);
        return !falha;
    };

    // A stop asked for during the start-up takes effect when the start-up is done.
    std::optional<TTerminationSignals> sinais;
    if (!opcoes.Once) sinais.emplace();
    if (!monitor.Inicia()) return kSaidaSemBanco;
    if (opcoes.Once) return tick() ? kSaidaOk : kSaidaFalhaCiclo;

    ExecutaLaco(timer, tick, *sinais, [&view] { return view.Terminado; });
    return 0;
}

}  // namespace quelvo
