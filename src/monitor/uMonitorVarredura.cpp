// The sweep: every due tick, the sales and the daily closings of the last 60 days that Scanntech
// has not accepted yet are handed to the sending drivers, each half behind its own failure guard.
//
// A pass walks its items as one ring, sales by key and then closings by day and register, starting
// after the item of the last sale or closing exchange in logst. A pass that an outage stops (or
// three sales that never get an answer) is picked up where it ended, so every pending item gets its
// turn within a few passes, also across a restart of the program.
//
// A closing counts the programme sales of its register and day, with a cancelled sale's totals as
// its recalculation leaves them, and the ring often reaches a day's closings before its sales (a new
// day's items come due together, after yesterday's closings). So before the ring turns, every sale
// of the pass gets what its driver does to it before posting anything (taken into the programme;
// cancelled, recalculated): the closings then carry the figures they would carry had every sale
// gone first, as in the suite's order.

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "monitor/SessoesLoja.h"
#include "monitor/UDM1.h"
#include "monitor/uMonitor.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "scanntech/Pendentes.h"
#include "scanntech/uStatusVenda.h"

namespace quelvo {

namespace {

constexpr char kFuncaoVendas[] = "EnviaVendasNaoEnviado";
constexpr char kFuncaoMovimentos[] = "EnviaMovimentoNaoEnviado";

constexpr char kSqlUltimoEnvio[] = R"SQL(select tipo, codvenda, codcaixafechamento, datafechamento
from logst
where tipo in ('EnviarVenda', 'EnviarFechamento')
order by id desc
limit 1)SQL";

// Where in the ring (sales first, then closings) the pass starts: after the sale or closing of the
// last exchange logged; at the start when there was none.
std::size_t InicioDaPassagem(db::TConnection& conn, const std::vector<TVendaPendente>& vendas,
                             const std::vector<TMovimentoPendente>& movimentos) {
    db::TQuery ultimo(conn);
    ultimo.SetSQL(kSqlUltimoEnvio);
    ultimo.Open();
    if (ultimo.IsEmpty()) return 0;
    if (ultimo.FieldByName("tipo").AsString() == "EnviarVenda") {
        const db::TField& codvenda = ultimo.FieldByName("codvenda");
        if (codvenda.IsNull()) return 0;
        return std::upper_bound(vendas.begin(), vendas.end(), codvenda.AsInteger(),
                                [](int cod, const TVendaPendente& v) { return cod < v.Codvenda; }) -
               vendas.begin();
    }
    const db::TField& caixa = ultimo.FieldByName("codcaixafechamento");
    const db::TField& dia = ultimo.FieldByName("datafechamento");
    if (caixa.IsNull() || dia.IsNull()) return 0;
    TMovimentoPendente feito;
    feito.Codcaixa = caixa.AsInteger();
    feito.Datafinal = DateOf(dia.AsDateTime());
    const auto depois = std::upper_bound(movimentos.begin(), movimentos.end(), feito, Antes);
    return depois == movimentos.end() ? 0 : vendas.size() + (depois - movimentos.begin());
}

// An item as the file log names it.
std::string NomeVenda(int codvenda) {
    return "Venda " + std::to_string(codvenda);
}
std::string NomeMovimento(const TMovimentoPendente& m) {
    return "Fechamento do caixa " + std::to_string(m.Codcaixa) + " em " + FormatDateRegional(m.Datafinal) +
           " (movimento " + std::to_string(m.Codmovimento) + ")";
}

}  // namespace

void TMonitor::EnviaNaoEnviados() {
    CriaDMScanntech();
    try {
        DMScanntech().ZeraFalhasScanntech();
    } catch (...) {
        // Without the module each half fails and reports in its own guard.
    }

    // Each half's selection behind its own guard: one that fails leaves the other half to go.
    std::vector<TVendaPendente> vendas;
    std::vector<TMovimentoPendente> movimentos;
    // What the pass leaves overdue, for the health: what each selection read, less what the pass
    // got accepted or found nothing to post for. A selection that failed leaves its count unknown.
    std::optional<int>& restamVendas = FFatosSaude.Vendas;
    std::optional<int>& restamMovimentos = FFatosSaude.Fechamentos;
    try {
        restamVendas.reset();
        vendas = LeVendasPendentes(DM1().QVendasReenviar);
        restamVendas = static_cast<int>(vendas.size());
    } catch (const std::exception& e) {
        GuardaVarredura(kFuncaoVendas, e);
    }
    try {
        restamMovimentos.reset();
        movimentos = LeMovimentosPendentes(DM1().QMovimentoReenviar);
        restamMovimentos = static_cast<int>(movimentos.size());
    } catch (const std::exception& e) {
        GuardaVarredura(kFuncaoMovimentos, e);
    }
    if (vendas.empty() && movimentos.empty()) return;

    const std::size_t total = vendas.size() + movimentos.size();
    std::size_t inicio = 0;
    try {
        inicio = InicioDaPassagem(DM1().ZConnection1, vendas, movimentos);
    } catch (const std::exception& e) {
        // Only the order suffers: the pass starts at the beginning.
        GuardaVarredura(vendas.empty() ? kFuncaoMovimentos : kFuncaoVendas, e);
    }

    // The run mode's view of the pass, item by item, cleared when the pass ends however it ends.
    struct TFimAndamento {
        const std::function<void(std::string_view)>& Andamento;
        ~TFimAndamento() {
            if (Andamento) Andamento({});
        }
    } fimAndamento{FAndamento};

    int falhasVendas = 0, falhasMovimentos = 0;
    // A sale that cannot be prepared is told once and left out of the ring; its day's closing waits
    // for it when it did not enter the programme (the closing driver will not count such a day).
    std::unordered_set<int> naoPreparadas;
    const char* funcao = kFuncaoVendas;
    try {
        for (const TVendaPendente& v : vendas) {
            // Between sales too: a sign of life for the service's watchdog (a locked row costs its
            // wait), and the place where a stop takes effect.
            if (!Continua()) break;
            TDMScanntech& scanntech = DMScanntech();
            const bool preparada = scanntech.GuardaItem(kFuncaoVendas, NomeVenda(v.Codvenda), [&] {
                scanntech.MarcaVendaScanntech(v.Codvenda);
                if (VendaCancelada(v.Status)) scanntech.PreparaVenda(v.Codvenda);
            });
            if (!preparada) {
                ++falhasVendas;
                naoPreparadas.insert(v.Codvenda);
            }
        }

        for (std::size_t passo = 0; passo < total; ++passo) {
            // A stop asked for by the run mode: the item in progress has ended, with its log row.
            if (!Continua()) break;
            if (FAndamento) FAndamento(TextoEnvioEmAndamento(passo + 1, vendas.size(), movimentos.size()));
            const std::size_t i = (inicio + passo) % total;
            const bool venda = i < vendas.size();
            if (venda && naoPreparadas.count(vendas[i].Codvenda)) continue;
            funcao = venda ? kFuncaoVendas : kFuncaoMovimentos;
            TDMScanntech& scanntech = DMScanntech();
            const long long recusasAntes = scanntech.TotalTrocasSem200();
            const std::string nome =
                venda ? NomeVenda(vendas[i].Codvenda) : NomeMovimento(movimentos[i - vendas.size()]);
            const bool feito = scanntech.GuardaItem(funcao, nome, [&] {
                if (venda) {
                    scanntech.MarcaVendaNaoEnviada(vendas[i].Codvenda);
                    scanntech.ProcessaVenda(vendas[i].Codvenda);
                } else {
                    const TMovimentoPendente& m = movimentos[i - vendas.size()];
                    scanntech.MarcaMovimentoScanntechData(m.Codcaixa, m.Datafinal);
                    scanntech.ProcessaMovimento(m.Codmovimento, true);
                }
            });
            if (!feito)
                ++(venda ? falhasVendas : falhasMovimentos);
            else if (scanntech.TotalTrocasSem200() == recusasAntes)
                --*(venda ? restamVendas : restamMovimentos);
            if (scanntech.FalhasScanntechSeguidas() >= kFalhasScanntechParaInterromper) {
                FLog.GravaLogErro("", "", funcao, TFalha(MensagemInterrupcao(scanntech.UltimaFalha())),
                                  false);
                break;
            }
        }
    } catch (const db::EConnectionLost& e) {
        // A connection that is gone takes every item behind this one with it: the pass ends and
        // the next tick reconnects.
        FConexaoPerdida = true;
        GuardaVarredura(funcao, e);
    } catch (const std::exception& e) {
        GuardaVarredura(funcao, e);
    }
    for (const auto& [metade, falhas] :
         {std::pair{kFuncaoVendas, falhasVendas}, {kFuncaoMovimentos, falhasMovimentos}})
        if (falhas > 0)
            GuardaVarredura(
                metade,
                Exception(std::to_string(falhas) + (falhas == 1 ? " envio falhou" : " envios falharam") +
                          " nesta varredura; veja as entradas anteriores deste arquivo de log."));
}

std::string TMonitor::MensagemInterrupcao(int status) {
    const std::string vezes = std::to_string(kFalhasScanntechParaInterromper) + " envios seguidos";
    const std::string resto = "; o restante fica para a próxima consulta.";
    if (status == 0) return "A Scanntech não respondeu a " + vezes + resto;
    return "A Scanntech respondeu " + std::to_string(status) + " a " + vezes + resto;
}

void TMonitor::RegistraFalhaItem(const char* funcao, const std::string& nome, const std::exception& e) {
    TFalha falha(e);
    falha.Mensagem = nome + ": " + falha.Mensagem;
    // A row another program keeps locked: who holds it is what the person reading needs.
    if (const auto* banco = dynamic_cast<const db::EDatabaseError*>(&e);
        banco && banco->SqlState() == "55P03") {
        try {
            std::string quem;
            for (const TSessaoTravando& s : SessoesTravando(DM1().ZConnection1))
                quem += (quem.empty() ? "" : "; ") + DescreveSessao(s);
            if (!quem.empty()) falha.Mensagem += ". A linha está travada por outra sessão: " + quem;
        } catch (const std::exception&) {
            // Without the holder the entry still names the item.
        }
    }
    FLog.GravaLogErro("", "", funcao, falha, false);
}

void TMonitor::GuardaVarredura(const char* funcao, const std::exception& e) {
    FLog.GravaLogErro("", "", funcao, e, true);
}

}  // namespace quelvo
