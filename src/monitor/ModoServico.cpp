#include "monitor/ModoServico.h"

#include <poll.h>

#include <algorithm>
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
                 const std::function<bool()>& terminado, TDespachanteFila* despachante,
                 TServiceNotifier* servico) {
    using namespace std::chrono;
    // Without a watchdog the loop sleeps until the timer or a signal wakes it.
    milliseconds vigia(-1);
    if (servico && servico->WatchdogInterval())
        vigia = std::max(milliseconds(1), duration_cast<milliseconds>(*servico->WatchdogInterval() / 2));
    while (!sinais.Received() && !terminado()) {
        if (servico) servico->Watchdog();
        if (despachante && despachante->Executa() > 0) continue;
        const auto agora = THeadlessTimer::TClock::now();
        if (timer.Enabled() && agora >= timer.Proximo()) {
            timer.Rearma();
            tick();
            continue;
        }
        milliseconds limite =
            timer.Enabled() ? ceil<milliseconds>(timer.Proximo() - agora) : milliseconds(-1);
        if (vigia.count() >= 0 && (limite.count() < 0 || limite > vigia)) limite = vigia;
        if (!despachante) {
            sinais.Wait(limite);
            continue;
        }
        pollfd fds[2] = {{sinais.Descriptor(), POLLIN, 0}, {despachante->Descriptor(), POLLIN, 0}};
        const long long ms =
            limite.count() < 0 ? -1 : std::min<long long>(limite.count(), 24LL * 3600 * 1000);
        ::poll(fds, 2, static_cast<int>(ms));
    }
}

TDownloadServico::TDownloadServico(std::string pasta, IDespachante& despachante, std::ostream& erros)
    : FDownload(std::move(pasta), despachante), FErros(erros) {
    FDownload.OnIniciaDownload = [this](const std::string& nome, int32_t total) {
        FDecimo = -1;
        if (total > 0) {
            FDecimo = 0;
            FErros << TextoBaixando(0) << std::endl;
        }
        if (OnIniciaDownload) OnIniciaDownload(nome, total);
    };
    FDownload.OnRecebeDados = [this](const std::string& nome, int32_t velocidade, int64_t progresso) {
        const auto percentual = PercentualDownload(progresso, FDownload.TamanhoAnunciado());
        if (percentual && *percentual / 10 > FDecimo) {
            FDecimo = *percentual / 10;
            FErros << TextoBaixando(FDecimo * 10) << " (" << TextoVelocidade(velocidade) << ")" << std::endl;
        }
        if (OnRecebeDados) OnRecebeDados(nome, velocidade, progresso);
    };
    FDownload.OnTerminarDownload = [this](bool cancelado, bool sucesso, const std::string& arquivo) {
        if (OnTerminarDownload) OnTerminarDownload(cancelado, sucesso, arquivo);
    };
    FDownload.OnFalhaDownload = [this](bool cancelado, const std::string& erro) {
        FErros << "Download da atualização interrompido: " << erro << std::endl;
        if (OnFalhaDownload) OnFalhaDownload(cancelado, erro);
    };
}

void TDownloadServico::Baixar(const std::string& url) {
    FDownload.PastaDownload = PastaDownload;
    FDownload.Baixar(url);
}

void TSaudeServico::Mostra(const TSaude& saude) {
    FServico.Status(LinhaStatusServico(saude));
    if (static_cast<int>(saude.Estado) == FEstado) return;
    FEstado = static_cast<int>(saude.Estado);
    FErros << "Situação: " << NomeEstado(saude.Estado) << " (" << saude.Motivo << ")" << std::endl;
}

void RelataFalhaServico(TFileLog& log, std::ostream& erros, const TFalha& falha) {
    // A log that mirrors its entries already writes this one as a line.
    if (!log.TemEspelho()) erros << "tmImportaPromocaoTimer: " << falha.Mensagem << std::endl;
    try {
        log.GravaLogErro("", "", "tmImportaPromocaoTimer", falha, false);
    } catch (const std::exception& e) {
        erros << e.what() << std::endl;
    }
}

int ExecutaServico(const TOpcoes& opcoes) {
    TServiceNotifier servico;
    TSystemClock clock;
    THeadlessUserInterface ui(opcoes.AssumeYes, std::cerr);
    THeadlessTimer timer;
    TPrincipalTexto view(std::cout);
    TDespachanteFila despachante;
    TMonitor monitor(clock, ui, view, timer, ProgramPath(), {}, [&despachante](const std::string& pasta) {
        return std::make_unique<TDownloadServico>(pasta, despachante, std::cerr);
    });
    // The journal keeps standard error line by line; the file log keeps its own form.
    monitor.Log().SetEspelho([](const std::string& linha) { std::cerr << linha << std::endl; });
    monitor.SetSituacaoAtualizacao([](std::string_view texto) { std::cerr << texto << std::endl; });
    TSaudeServico saude(servico, std::cerr);
    monitor.SetSaude([&saude](const TSaude& s) { saude.Mostra(s); });

    auto tick = [&monitor] {
        const std::optional<TFalha> falha = monitor.ExecutaTick();
        if (falha) RelataFalhaServico(monitor.Log(), std::cerr, *falha);
        return !falha;
    };

    // A stop asked for during the start-up takes effect when the start-up is done; during a tick,
    // --once included, at the next point between two units of its work.
    const TTerminationSignals sinais;
    bool parandoAvisado = false;
    const auto parando = [&] {
        const bool pedido = sinais.Received();
        if (pedido && !parandoAvisado) {
            parandoAvisado = true;
            servico.Stopping();
        }
        return pedido;
    };
    // Between the units of a tick's work: a sign of life, and the place where a stop takes effect.
    monitor.SetProgresso([&] {
        servico.Watchdog();
        return !parando();
    });
    if (!monitor.Inicia()) return kSaidaSemBanco;
    servico.Ready(view.Intervalo);
    if (opcoes.Once) {
        const bool ok = tick();
        // An update download started at start-up ends first: its end may start the updater. Its
        // time limits keep this wait finite.
        despachante.Executa();
        while (monitor.DownloadEmAndamento()) {
            despachante.Aguarda(std::chrono::milliseconds(1000));
            despachante.Executa();
        }
        if (monitor.OutroMonitor()) return kSaidaSemBanco;
        return ok ? kSaidaOk : kSaidaFalhaCiclo;
    }

    ExecutaLaco(
        timer, tick, sinais, [&view, &monitor] { return view.Terminado || monitor.OutroMonitor(); },
        &despachante, &servico);
    parando();
    return monitor.OutroMonitor() ? kSaidaSemBanco : kSaidaOk;
}

}  // namespace quelvo
