#include "monitor/uPrincipal.h"

#include "monitor/UDM1.h"
#include "monitor/uAplicacao.h"

namespace quelvo {

long long MinutosParaMilissegundos(long long minutos) {
    return minutos * 60000;
}

std::string TextoIntervalo(std::string_view minutos) {
    std::string texto = "Será feita a consulta de promoções a cada ";
    texto.append(minutos);
    texto += " minutos.";
    return texto;
}

TFPrincipal::TFPrincipal(TAplicacao& aplicacao, IPrincipalView& view, ITimer& timer)
    : tmImportaPromocao(timer), FAplicacao(aplicacao), FView(view) {}

bool TFPrincipal::FormCreate() {
    FView.SetCaption(kCaptionPrincipal);
    if (const auto& verifica = FAplicacao.Etapas().VerificaAtualizacao) verifica();
    FView.SetStatus("Consulta de Promoções");
    if (!FAplicacao.ConectarBanco()) return false;

    db::TQuery& config = FAplicacao.DM1().QConfigScannTech;
    const std::string minutos =
        config.IsEmpty() ? std::string() : config.FieldByName("minutosentreconsultapromocao").AsString();
    FView.SetIntervalo(TextoIntervalo(minutos));
    tmImportaPromocao.SetInterval(static_cast<int>(MinutosParaMilissegundos(1)));
    FView.SetImportarHabilitado(false);
    tmImportaPromocao.SetEnabled(true);
    FView.Esconde();
    return true;
}

void TFPrincipal::tmImportaPromocaoTimer() {
    db::TQuery& config = FAplicacao.DM1().QConfigScannTech;
    config.Close();
    config.Open();
    // Without a settings row the next time reads as null, as a field of an empty result does.
    bool devida = true;
    if (!config.IsEmpty()) {
        const db::TField& proxima = config.FieldByName("dataproximaconsultapromocao");
        devida = proxima.IsNull() || proxima.AsDateTime() <= FAplicacao.Clock().Now();
    }
    if (!devida) return;

    tmImportaPromocao.SetEnabled(false);
    const TEtapasMonitor& etapas = FAplicacao.Etapas();
    if (etapas.ConsultaPromocoes) {
        etapas.ConsultaPromocoes();
    } else {
        tmImportaPromocao.SetEnabled(true);
    }
    if (etapas.EnviaNaoEnviados) etapas.EnviaNaoEnviados();
}

bool TFPrincipal::ExecutaTick() {
    if (!tmImportaPromocao.Enabled()) return true;
    try {
        FAplicacao.RestabeleceConexoes();
        tmImportaPromocaoTimer();
        return true;
    } catch (const std::exception& e) {
        // The cycle must outlive any failure: a disabled timer would never tick again.
        if (!tmImportaPromocao.Enabled()) tmImportaPromocao.SetEnabled(true);
        FAplicacao.RelataFalhaTick(e.what());
        return false;
    }
}

void TFPrincipal::ApplicationEvents1Minimize() {
    FView.Esconde();
}

void TFPrincipal::RxTrayIcon1DblClick() {
    FView.Mostra();
}

void TFPrincipal::PMSAbrirClick() {
    FView.Mostra();
}

void TFPrincipal::Sair1Click() {
    FormClose();
}

void TFPrincipal::FormClose() {
    if (FFechada) return;
    FFechada = true;
    tmImportaPromocao.SetEnabled(false);
    FView.Termina();
}

}  // namespace quelvo
