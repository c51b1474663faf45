// Scanntech's re-send requests: the lists of days and registers whose sales and closings it wants
// again, and the answer to each entry.

#include <nlohmann/json.hpp>

#include "scanntech/uDMScanntech.h"
#include "scanntech/uScannTechReenvio.h"

namespace quelvo {

namespace {

// The entry's day and register as the selections take them: the day as a date and time, the
// register's number or 0 for every register.
void DefineEntrada(db::TQuery& selecao, const uScannTechReenvio::TReenvio& entrada) {
    selecao.Close();
    selecao.ParamByName("data").SetDateTime(entrada.Fecha);
    selecao.ParamByName("numero").SetInteger(entrada.CodigoCaja > 0 ? entrada.CodigoCaja : 0);
    selecao.Open();
}

}  // namespace

void TDMScanntech::ProcessaReenvios() {
    const auto lista = [this](const char* tipo, void (TDMScanntech::*prepara)(),
                              void (TDMScanntech::*responde)(const uScannTechReenvio::TReenvio&)) {
        ReabreConfigSilencioso();
        (this->*prepara)();
        ExecutaRequisicao(1);
        // Read before the log row is written; a response without JSON has no entries.
        uScannTechReenvio::TListaReenvio entradas;
        const nlohmann::ordered_json* json = RESTResponse1.JSONValue();
        if (json) entradas.SetAsJson(*json);
        GravaLogScanntech(tipo, 0, TDateTime(), 0);
        for (const uScannTechReenvio::TReenvio& entrada : entradas.Items) (this->*responde)(entrada);
    };
    lista("GetReenvioMovimento", &TDMScanntech::PreparaReenvioMovimento, &TDMScanntech::ReenviaVendas);
    lista("GetReenvioFechamento", &TDMScanntech::PreparaReenvioFechamento, &TDMScanntech::ReenviaFechamentos);
}

void TDMScanntech::ReenviaVendas(const uScannTechReenvio::TReenvio& entrada) {
    DefineEntrada(QVendasReenviar, entrada);
    std::vector<int> vendas;
    for (QVendasReenviar.First(); !QVendasReenviar.Eof(); QVendasReenviar.Next())
        vendas.push_back(QVendasReenviar.FieldByName("codvenda").AsInteger());
    for (int codvenda : vendas) {
        if (Progresso && !Progresso()) return;
        MarcaVendaNaoEnviada(codvenda);
        ProcessaVenda(codvenda);
    }
}

void TDMScanntech::ReenviaFechamentos(const uScannTechReenvio::TReenvio& entrada) {
    DefineEntrada(QFechamentoReenviar, entrada);
    std::vector<int> movimentos;
    for (QFechamentoReenviar.First(); !QFechamentoReenviar.Eof(); QFechamentoReenviar.Next())
        movimentos.push_back(QFechamentoReenviar.FieldByName("codmovimento").AsInteger());
    // Scanntech asked for these closings: they are sent, not only selected.
    for (int codmovimento : movimentos) {
        if (Progresso && !Progresso()) return;
        ProcessaMovimento(codmovimento, true);
    }
}

}  // namespace quelvo
