#pragma once
// Stand-ins for the main window and its timer, so the start-up and the cycle can be watched
// without a toolkit, and a monitor whose steps can be watched or replaced.

#include <functional>
#include <string>
#include <vector>

#include "monitor/uMonitor.h"
#include "monitor/uPrincipal.h"

namespace quelvo::test {

class TPrincipalGravada final : public IPrincipalView {
public:
    void SetCaption(std::string_view text) override { Caption = text; }
    void SetRazaoSocial(std::string_view text) override { RazaoSocial = text; }
    void SetCnpj(std::string_view text) override { Cnpj = text; }
    void SetStatus(std::string_view text) override { Status = text; }
    void SetIntervalo(std::string_view text) override { Intervalo = text; }
    void SetImportarHabilitado(bool enabled) override { ImportarHabilitado = enabled; }
    void Esconde() override { Escondida = true; }
    void Mostra() override { Escondida = false; }
    void Termina() override { Terminada = true; }

    std::string Caption, RazaoSocial = "(intocado)", Cnpj = "(intocado)", Status, Intervalo;
    bool ImportarHabilitado = true;
    bool Escondida = false;
    bool Terminada = false;
};

class TTimerManual final : public ITimer {
public:
    bool Enabled() const override { return FEnabled; }
    void SetEnabled(bool enabled) override {
        FEnabled = enabled;
        Historico.push_back(enabled);
    }
    int Interval() const override { return FInterval; }
    void SetInterval(int milliseconds) override { FInterval = milliseconds; }

    std::vector<bool> Historico;

private:
    bool FEnabled = false;
    int FInterval = 0;
};

// The monitor with its steps observable: a step given here runs instead of the monitor's own.
class TMonitorObservado final : public TMonitor {
public:
    using TMonitor::TMonitor;

    std::function<void()> AoVerificarAtualizacao, AoConsultarPromocoes, AoProcessarReenvios,
        AoEnviarNaoEnviados;

    // The promotions step alone, due or not.
    void ConsultaPromocoesAgora() { ConsultaPromocoes(); }
    // The sweep alone.
    void EnviaNaoEnviadosAgora() { EnviaNaoEnviados(); }

protected:
    void VerificaAtualizacao() override {
        AoVerificarAtualizacao ? AoVerificarAtualizacao() : TMonitor::VerificaAtualizacao();
    }
    void ConsultaPromocoes() override {
        AoConsultarPromocoes ? AoConsultarPromocoes() : TMonitor::ConsultaPromocoes();
    }
    void ProcessaReenvios() override {
        AoProcessarReenvios ? AoProcessarReenvios() : TMonitor::ProcessaReenvios();
    }
    void EnviaNaoEnviados() override {
        AoEnviarNaoEnviados ? AoEnviarNaoEnviados() : TMonitor::EnviaNaoEnviados();
    }
};

}  // namespace quelvo::test
