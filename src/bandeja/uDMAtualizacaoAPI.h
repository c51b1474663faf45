#pragma once
// The update download's data module: the program's downloader, whose events move the status
// window's bar and speed text and the tray icon's tooltip before they go on to the update's end
// step. The status window stays hidden. Part of the gui library.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bandeja/uStatusAtualizacaoAPI.h"
#include "update/cDownload.h"

namespace quelvo {

class TDMAtualizacaoAPI final : public iDownload {
public:
    // `pasta`: the program's folder. `dica`: shows a text as the tray icon's tooltip; it gets
    // "Baixando atualização: N%" while the download runs and an empty text when it is over.
    TDMAtualizacaoAPI(std::string pasta, IDespachante& despachante,
                      std::function<void(std::string_view)> dica);
    ~TDMAtualizacaoAPI() override;

    void Baixar(const std::string& url) override;
    void Stop() override { CDownload1.Stop(); }
    int64_t TamanhoAnunciado() const override { return CDownload1.TamanhoAnunciado(); }

    TFStatusAtualizacaoAPI& Status() { return *FStatus; }

    TCDownload CDownload1;

private:
    void CDownload1IniciaDownload(const std::string& nome, int32_t total);
    void CDownload1RecebeDados(const std::string& nome, int32_t velocidade, int64_t progresso);
    void CDownload1TerminarDownload(bool cancelado, bool sucesso, const std::string& arquivo);

    std::unique_ptr<TFStatusAtualizacaoAPI> FStatus;
    std::function<void(std::string_view)> FDica;
    int FEscala = 1;  // bytes per step of the bar, so that a length beyond its range still fits
};

}  // namespace quelvo
