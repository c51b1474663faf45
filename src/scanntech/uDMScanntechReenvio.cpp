// Scanntech's re-send requests: the lists of days and registers whose sales and closings it wants
// again, and the answer to each entry.

#include <nlohmann/json.hpp>

#include "common/uFuncoesUteis.h"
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

// "Reenvio de 10/12/2026, caixa 3" (or "todos os caixas"): an entry as the file log names it.
std::string NomeEntrada(const uScannTechReenvio::TReenvio& entrada) {
    return "Reenvio de " + FormatDateTimeRegional(entrada.Fecha) + ", " +
           (entrada.CodigoCaja > 0 ? "caixa " + std::to_string(entrada.CodigoCaja)
                                   : std::string("todos os caixas"));
}

}  // namespace

bool TDMScanntech::ItemReenvio(const char* funcao, const std::string& nome,
                               const std::function<void()>& trabalho) {
    if (Progresso && !Progresso()) return false;
    // Left unhandled, one sale that cannot be built would end the step before the rest, every time
    // Scanntech asks for it.
    GuardaItem(funcao, nome, trabalho);
    return true;
}

void TDMScanntech::ProcessaReenvios() {
    const auto lista = [this](const char* tipo, void (TDMScanntech::*prepara)(),
                              void (TDMScanntech::*responde)(const uScannTechReenvio::TReenvio&),
                              const char* funcao) {
        ReabreConfigSilencioso();
        (this->*prepara)();
        ExecutaRequisicao(1);
        // On record before it is read: an answer that does not read is still there to be seen.
        GravaLogScanntech(tipo, 0, TDateTime(), 0);
        // A response without JSON has no entries.
        uScannTechReenvio::TListaReenvio entradas;
        if (const nlohmann::ordered_json* json = RESTResponse1.JSONValue()) entradas.SetAsJson(*json);
        for (const uScannTechReenvio::TReenvio& entrada : entradas.Items)
            if (!ItemReenvio(funcao, NomeEntrada(entrada), [&] { (this->*responde)(entrada); })) return false;
        return true;
    };
    if (!lista("GetReenvioMovimento", &TDMScanntech::PreparaReenvioMovimento, &TDMScanntech::ReenviaVendas,
               "ReenviaVendas"))
        return;
    lista("GetReenvioFechamento", &TDMScanntech::PreparaReenvioFechamento, &TDMScanntech::ReenviaFechamentos,
          "ReenviaFechamentos");
}

void TDMScanntech::ReenviaVendas(const uScannTechReenvio::TReenvio& entrada) {
    DefineEntrada(QVendasReenviar, entrada);
    std::vector<int> vendas;
    for (QVendasReenviar.First(); !QVendasReenviar.Eof(); QVendasReenviar.Next())
        vendas.push_back(QVendasReenviar.FieldByName("codvenda").AsInteger());
    for (int codvenda : vendas) {
        const bool segue = ItemReenvio("ReenviaVendas", "Venda " + std::to_string(codvenda), [&] {
            MarcaVendaNaoEnviada(codvenda);
            ProcessaVenda(codvenda);
        });
        if (!segue) return;
    }
}

void TDMScanntech::ReenviaFechamentos(const uScannTechReenvio::TReenvio& entrada) {
    DefineEntrada(QFechamentoReenviar, entrada);
    struct TMovimento {
        int Codigo;
        TDate Dia;
    };
    std::vector<TMovimento> movimentos;
    for (QFechamentoReenviar.First(); !QFechamentoReenviar.Eof(); QFechamentoReenviar.Next())
        movimentos.push_back({QFechamentoReenviar.FieldByName("codmovimento").AsInteger(),
                              DateOf(QFechamentoReenviar.FieldByName("datainicial").AsDateTime())});
    // Scanntech asked for these closings: they are sent, not only selected, and for the day it
    // named (the day the register opened), also when the register closed after midnight.
    for (const TMovimento& m : movimentos) {
        const bool segue = ItemReenvio("ReenviaFechamentos", "Movimento " + std::to_string(m.Codigo),
                                       [&] { ProcessaMovimento(m.Codigo, true, m.Dia); });
        if (!segue) return;
    }
}

}  // namespace quelvo
