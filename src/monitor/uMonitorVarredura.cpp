// The sweep: every due tick, the sales and the daily closings of the last 60 days that Scanntech
// has not accepted yet are handed to the sending drivers, each half behind its own failure guard.

#include <string>
#include <unordered_set>
#include <vector>

#include "monitor/UDM1.h"
#include "monitor/uMonitor.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace quelvo {

// What the two halves of one pass share.
struct TMonitor::TVarredura {
    // The pass stopped on an outage; the rest waits for the next due tick.
    bool Interrompida = false;
};

namespace {

struct TMovimentoPendente {
    int Codmovimento = 0;
    int Codcaixa = 0;
    TDateTime Datafinal;
};

bool ConexaoPerdida(const std::exception& e) {
    const auto* erro = dynamic_cast<const db::EDatabaseError*>(&e);
    return erro != nullptr && erro->ConnectionLost();
}

}  // namespace

void TMonitor::EnviaNaoEnviados() {
    CriaDMScanntech();
    TVarredura varredura;
    try {
        DMScanntech().ZeraSemResposta();
    } catch (...) {
        // Without the module each half fails and reports in its own guard.
    }
    EnviaVendasNaoEnviado(varredura);
    EnviaMovimentoNaoEnviado(varredura);
}

template <class TItem, class FEnvia, class FNome>
void TMonitor::Varre(const char* funcao, const std::vector<TItem>& itens, TVarredura& varredura, FEnvia envia,
                     FNome nome) {
    TDMScanntech& scanntech = DMScanntech();
    int falhas = 0;
    for (const TItem& item : itens) {
        // A stop asked for by the run mode: the item in progress has ended, with its log row.
        if (!Continua()) {
            varredura.Interrompida = true;
            break;
        }
        try {
            envia(item);
        } catch (const std::exception& e) {
            // A connection that is gone takes every item behind this one with it: the half ends
            // and the next tick reconnects.
            if (ConexaoPerdida(e)) throw;
            TFalha falha(e);
            falha.Mensagem = nome(item) + ": " + falha.Mensagem;
            FLog.GravaLogErro("", "", funcao, falha, false);
            ++falhas;
        }
        if (scanntech.SemRespostaSeguidas() >= kSemRespostaParaInterromper) {
            varredura.Interrompida = true;
            FLog.GravaLogErro("", "", funcao,
                              "A Scanntech não respondeu a " + std::to_string(kSemRespostaParaInterromper) +
                                  " envios seguidos; o restante fica para a próxima consulta.",
                              false);
            break;
        }
    }
    if (falhas > 0)
        FLog.GravaLogErro("", "", funcao,
                          std::to_string(falhas) + (falhas == 1 ? " envio falhou" : " envios falharam") +
                              " nesta varredura; veja as entradas anteriores deste arquivo de log.",
                          true);
}

void TMonitor::EnviaVendasNaoEnviado(TVarredura& varredura) {
    if (varredura.Interrompida) return;
    try {
        db::TQuery& selecao = DM1().QVendasReenviar;
        selecao.Close();
        selecao.Open();
        // A sale comes once for each of its payments; it is handled once.
        std::vector<int> vendas;
        std::unordered_set<int> vistas;
        for (selecao.First(); !selecao.Eof(); selecao.Next()) {
            const int codvenda = selecao.FieldByName("codvenda").AsInteger();
            if (vistas.insert(codvenda).second) vendas.push_back(codvenda);
        }
        TDMScanntech& scanntech = DMScanntech();
        Varre(
            "EnviaVendasNaoEnviado", vendas, varredura,
            [&scanntech](int codvenda) {
                scanntech.MarcaVendaScanntech(codvenda);
                scanntech.MarcaVendaNaoEnviada(codvenda);
                scanntech.ProcessaVenda(codvenda);
            },
            [](int codvenda) { return "Venda " + std::to_string(codvenda); });
    } catch (const std::exception& e) {
        GuardaVarredura("EnviaVendasNaoEnviado", e);
    }
}

void TMonitor::EnviaMovimentoNaoEnviado(TVarredura& varredura) {
    if (varredura.Interrompida) return;
    try {
        db::TQuery& selecao = DM1().QMovimentoReenviar;
        selecao.Close();
        selecao.Open();
        std::vector<TMovimentoPendente> movimentos;
        for (selecao.First(); !selecao.Eof(); selecao.Next())
            movimentos.push_back({selecao.FieldByName("codmovimentoacumulado").AsInteger(),
                                  selecao.FieldByName("codcaixa").AsInteger(),
                                  selecao.FieldByName("datafinal").AsDateTime()});
        TDMScanntech& scanntech = DMScanntech();
        Varre(
            "EnviaMovimentoNaoEnviado", movimentos, varredura,
            [&scanntech](const TMovimentoPendente& m) {
                scanntech.MarcaMovimentoScanntechData(m.Codcaixa, m.Datafinal);
                scanntech.ProcessaMovimento(m.Codmovimento, true);
            },
            [](const TMovimentoPendente& m) {
                return "Fechamento do caixa " + std::to_string(m.Codcaixa) + " em " +
                       FormatDateRegional(m.Datafinal) + " (movimento " + std::to_string(m.Codmovimento) +
                       ")";
            });
    } catch (const std::exception& e) {
        GuardaVarredura("EnviaMovimentoNaoEnviado", e);
    }
}

void TMonitor::GuardaVarredura(const char* funcao, const std::exception& e) {
    try {
        FLog.GravaLogErro("", "", funcao, e, true);
    } catch (...) {
        // A log file that cannot be written must not stop the cycle.
    }
}

}  // namespace quelvo
