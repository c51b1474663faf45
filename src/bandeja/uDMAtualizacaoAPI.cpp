/*
 * Passes a download's events on to the update's end step after showing them to the user. Baixar
 * hands the folder and the address to the downloader; its events then update the bar, the speed
 * text or the tooltip first and call the outer event second. The start event sets FEscala, which
 * the data events need to turn bytes into steps of the bar.
 */
#include "bandeja/uDMAtualizacaoAPI.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <limits>

namespace quelvo {

TDMAtualizacaoAPI::TDMAtualizacaoAPI(std::string pasta, IDespachante& despachante,
                                     std::function<void(std::string_view)> dica)
    : CDownload1(std::move(pasta), despachante),
      FStatus(std::make_unique<TFStatusAtualizacaoAPI>()),
      FDica(std::move(dica)) {
    CDownload1.OnIniciaDownload = [this](const std::string& nome, int32_t total) {
        CDownload1IniciaDownload(nome, total);
    };
    CDownload1.OnRecebeDados = [this](const std::string& nome, int32_t velocidade, int64_t progresso) {
        CDownload1RecebeDados(nome, velocidade, progresso);
    };
    CDownload1.OnTerminarDownload = [this](bool cancelado, bool sucesso, const std::string& arquivo) {
        CDownload1TerminarDownload(cancelado, sucesso, arquivo);
    };
    CDownload1.OnFalhaDownload = [this](bool cancelado, const std::string& erro) {
        if (FDica) FDica({});
        // An outer event may be left unset, and calling an empty std::function throws, hence the
        // test here and in the other handlers.
        if (OnFalhaDownload) OnFalhaDownload(cancelado, erro);
    };
}

TDMAtualizacaoAPI::~TDMAtualizacaoAPI() = default;

void TDMAtualizacaoAPI::Baixar(const std::string& url) {
    // Copied at each start, so a changed folder takes effect with the next download.
    CDownload1.PastaDownload = PastaDownload;
    CDownload1.Baixar(url);
}

void TDMAtualizacaoAPI::CDownload1IniciaDownload(const std::string& nome, int32_t total) {
    // The event carries the length cut to 32 bits; the bar takes the whole one, in steps it can
    // hold, and without a length it only shows that something runs.
    const int64_t inteiro = CDownload1.TamanhoAnunciado();
    // Starts from 1 for each download. A length of 5 GiB, 5368709120, is beyond an int, so one
    // pass makes the scale 1024 and the bar's maximum 5242880.
    FEscala = 1;
    while (inteiro / FEscala > std::numeric_limits<int>::max()) FEscala *= 1024;
    FStatus->ProgressBar1->setValue(0);
    FStatus->ProgressBar1->setRange(0, inteiro > 0 ? static_cast<int>(inteiro / FEscala) : 0);
    if (FDica) FDica(inteiro > 0 ? TextoBaixando(0) : "Baixando atualização");
    if (OnIniciaDownload) OnIniciaDownload(nome, total);
}

void TDMAtualizacaoAPI::CDownload1RecebeDados(const std::string& nome, int32_t velocidade,
                                              int64_t progresso) {
    // A maximum of 0 means that no length was announced, and the bar is left alone. Otherwise the
    // step is capped in 64 bits before the cast, so more bytes than announced just leave the bar
    // full.
    if (FStatus->ProgressBar1->maximum() > 0)
        FStatus->ProgressBar1->setValue(
            static_cast<int>(std::min<int64_t>(progresso / FEscala, FStatus->ProgressBar1->maximum())));
    FStatus->LbStatus->setText(QString::fromUtf8(TextoVelocidade(velocidade)));
    // When there is no percentage the tooltip keeps its last text.
    if (const auto percentual = PercentualDownload(progresso, CDownload1.TamanhoAnunciado());
        percentual && FDica)
        FDica(TextoBaixando(*percentual));
    if (OnRecebeDados) OnRecebeDados(nome, velocidade, progresso);
}

void TDMAtualizacaoAPI::CDownload1TerminarDownload(bool cancelado, bool sucesso, const std::string& arquivo) {
    // The download text is gone before the end step starts.
    if (FDica) FDica({});
    // The end step decides from the file alone.
    if (OnTerminarDownload) OnTerminarDownload(cancelado, sucesso, arquivo);
}

}  // namespace quelvo
