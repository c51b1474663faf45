// Sales and daily closings to Scanntech: what is still due for a sale or a closed movement, the
// messages built from the suite's rows, the post, its log row and the flags of what was accepted.

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/uArredondaABNT.h"
#include "common/uFuncoesUteis.h"
#include "platform/Text.h"
#include "regras/Controller.Venda.h"
#include "scanntech/uDMScanntech.h"
#include "scanntech/uDMScanntechSQL.h"
#include "scanntech/uScannTechFechamento.h"
#include "scanntech/uScannTechVenda.h"
#include "scanntech/uStatusVenda.h"

namespace quelvo {

namespace {

using uScannTechVenda::TPagos;
using uScannTechVenda::TProduto;

// The match is on exact bytes, so case and accents count: a status that differs only in an accent
// belongs to no group. N is deduced from the array, so a group can grow without touching this
// code.
template <std::size_t N>
bool Pertence(std::string_view status, const std::string_view (&grupo)[N]) {
    for (std::string_view s : grupo)
        if (status == s) return true;
    return false;
}

// A column of the current row as the suite reads it: NULL, or no row at all, gives 0 or "".
std::string Texto(db::TQuery& q, const char* coluna) {
    return q.IsEmpty() ? std::string() : q.FieldByName(coluna).AsString();
}
double Numero(db::TQuery& q, const char* coluna) {
    if (q.IsEmpty()) return 0;
    const db::TField& f = q.FieldByName(coluna);
    return f.IsNull() ? 0 : f.AsFloat();
}
int32_t Inteiro(db::TQuery& q, const char* coluna) {
    if (q.IsEmpty()) return 0;
    const db::TField& f = q.FieldByName(coluna);
    return f.IsNull() ? 0 : f.AsInteger();
}
bool Verdade(db::TQuery& q, const char* coluna) {
    if (q.IsEmpty()) return false;
    const db::TField& f = q.FieldByName(coluna);
    return !f.IsNull() && f.AsBoolean();
}
TDateTime Momento(db::TQuery& q, const char* coluna) {
    if (q.IsEmpty()) return {};
    const db::TField& f = q.FieldByName(coluna);
    return f.IsNull() ? TDateTime() : f.AsDateTime();
}

// A time of day written h:n, h:n:s or h:n:s.z, blanks around it allowed.
TTime LeHora(std::string_view texto) {
    // Each turn of the loop reads one number and the separator after it. For "12:30:15.250" partes
    // ends as 12, 30, 15 and 250 with n at 4, while for "12:30" the last two stay 0.
    const std::string t = Trim(texto);
    int partes[4] = {0, 0, 0, 0};
    int n = 0;
    std::size_t i = 0;
    bool valido = !t.empty();
    while (valido && i < t.size()) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) {
            valido = false;
            break;
        }
        int valor = 0, digitos = 0;
        // At most four digits go into one number, so valor cannot overflow. A fifth digit is then
        // read as the separator and makes the text invalid.
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && digitos < 4) {
            valor = valor * 10 + (t[i] - '0');
            ++i;
            ++digitos;
        }
        partes[n++] = valor;
        if (i == t.size()) break;
        const char separador = t[i++];
        // A separator must be followed by more text, which rejects "12:30:". A colon may follow
        // only the first two numbers and a dot only the third. The n < 4 test also keeps the next
        // turn from writing past the end of partes.
        valido = n < 4 && i < t.size() && (separador == ':' ? n < 3 : separador == '.' && n == 3);
    }
    TTime hora;
    // An hour alone, such as "14", is refused because n is 1. TryEncodeTime has the last word on
    // the numbers themselves, and the message quotes the text as it came, untrimmed.
    if (!valido || n < 2 || !TryEncodeTime(partes[0], partes[1], partes[2], partes[3], hora))
        throw EConvertError("'" + std::string(texto) + "' is not a valid time");
    return hora;
}

// The bar code as stored when it holds anything but blanks and control characters.
bool TemConteudo(const std::string& texto) {
    // The bytes are compared as unsigned: as signed characters, those of accented letters could be
    // negative and would pass for blanks.
    for (unsigned char c : texto)
        if (c > ' ') return true;
    return false;
}

// MontaPagamentos compares amounts through this, so that binary noise does not count as a
// difference: 0.1 + 0.2 and 0.3 are different doubles but the same amount at two places.
double Arredonda2(double valor) {
    return ArredondaABNT(valor, 2, 0.00001);
}

// Runs an exchange whose last step is its log row. When any step fails, the row is attempted once
// more and the failure goes on as it came, so a caller can still tell a lost connection from a
// sale or closing that failed.
template <class FRegistra, class FEnvia>
void ComSegundoRegistro(FRegistra registra, FEnvia envia) {
    // On success registra is not called here, since envia has already run it as one of its steps.
    // Code passed as envia must therefore write the log row itself.
    try {
        envia();
    } catch (...) {
        // The inner handler ends before the rethrow below, so that throw passes on the exception
        // from envia and not one raised by the second log attempt.
        try {
            registra();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

}  // namespace

// ProcessaVenda posts a sale of this group once. The closing statements spell out status lists of
// their own in SQL, so a status added to a group has to be considered there too.
bool VendaEmitida(std::string_view status) {
    return Pertence(status, kStatusEmitidas);
}

// A sale of this group takes two posts, the sale itself and then its cancellation, and has its
// totals recalculated first in PreparaVenda.
bool VendaCancelada(std::string_view status) {
    return Pertence(status, kStatusCanceladas);
}

// Gives each query its text. It has to run before any method below, since those only set
// parameters and open or execute.
void TDMScanntech::PreparaConsultasEnvio() {
    QDadosVenda.SetSQL(sql_scanntech::QDadosVenda);
    // Only the sale's flags are written back through this row.
    QDadosVenda.SetUpdatingTable("venda");
    // QDadosVenda joins venda with nfce, so ApplyUpdates has to be told which table to write and
    // which column finds the row.
    QDadosVenda.SetKeyFields("codvenda");
    QVendas.SetSQL(sql_scanntech::QVendas);
    QPagamento.SetSQL(sql_scanntech::QPagamento);
    QProdutos.SetSQL(sql_scanntech::QProdutos);
    QMarcaVendaScanntech.SetSQL(sql_scanntech::QMarcaVendaScanntech);
    QMarcaVendaNaoEnviada.SetSQL(sql_scanntech::QMarcaVendaNaoEnviada);
    QFaltaVenda.SetSQL(sql_scanntech::QFaltaVenda);
    QMovimento.SetSQL(sql_scanntech::QMovimento);
    QFechamento.SetSQL(sql_scanntech::QFechamento);
    QVendasForaDoPrograma.SetSQL(sql_scanntech::QVendasForaDoPrograma);
    QAtualizaMovimento.SetSQL(sql_scanntech::QAtualizaMovimento);
    QMarcaMovimentoEnviado.SetSQL(sql_scanntech::QMarcaMovimentoEnviado);
    QMarcaMovimentoEnviadoPorData.SetSQL(sql_scanntech::QMarcaMovimentoEnviadoPorData);
    QMarcaMovimentoScanntech.SetSQL(sql_scanntech::QMarcaMovimentoScanntech);
    QMarcaMovimentoScanntechData.SetSQL(sql_scanntech::QMarcaMovimentoScanntechData);
    QVendasReenviar.SetSQL(sql_scanntech::QVendasReenviar);
    QFechamentoReenviar.SetSQL(sql_scanntech::QFechamentoReenviar);
}

// Swallows a failed refresh of the settings, so the refresh alone never ends the work on a sale or
// closing.
void TDMScanntech::ReabreConfigSilencioso() {
    try {
        ReabreConfigScanntech();
    } catch (...) {
        // Whoever reads the settings next fails and reports there.
    }
}

bool TDMScanntech::EnviarTudoNoFuturo() {
    // A missing settings row or a NULL date reads as the zero date, which is not in the future, so
    // nothing is held back. With the date set to tomorrow, sales and movements outside the
    // programme wait until then.
    return Momento(QConfig_Scanntech, "dataenviartudo") > FClock.Now();
}

// ------------------------------------------------------------------ sales

bool TDMScanntech::PreparaVenda(int codvenda) {
    ReabreConfigSilencioso();
    // Without a base address there is nowhere to post. The test comes before anything is marked,
    // so the sale stays untouched.
    if (Texto(QConfig_Scanntech, "urlbase").empty()) return false;

    QDadosVenda.Close();
    QDadosVenda.ParamByName("codvenda").SetInteger(codvenda);
    QDadosVenda.Open();
    // A sale already in the programme goes ahead whatever the date says. One outside it either
    // waits, unmarked, or is marked now, because the closing counts only marked sales.
    const bool programa = Verdade(QDadosVenda, "scanntech_promocaoativa");
    if (!programa && EnviarTudoNoFuturo()) return false;
    if (!programa) MarcaVendaScanntech(codvenda);
    if (!VendaCancelada(Texto(QDadosVenda, "status"))) return true;

    // The cancelled sale's stored totals are brought in line with its active items first. (An
    // issued sale is posted before this point in the suite's order; a cancelled one never is, so
    // the recalculation comes before anything is posted either way.)
    TControllerVenda(FPrincipal).RecalculaVenda(codvenda, false);
    // Reads the row again after the recalculation, since ProcessaVenda takes the status and flags
    // from it and writes back through it. The codvenda parameter is still set from the first
    // opening.
    QDadosVenda.Close();
    QDadosVenda.Open();
    return true;
}

void TDMScanntech::ProcessaVenda(int codvenda) {
    if (!PreparaVenda(codvenda)) return;

    // Writes one flag through the row PreparaVenda left open, so QDadosVenda must stay on this
    // sale until the end. An exception from EnviarVenda skips this, and the sale remains due.
    const auto marcaEnviada = [this](const char* coluna) {
        QDadosVenda.Edit();
        QDadosVenda.FieldByName(coluna).SetValue(TValue(true));
        QDadosVenda.ApplyUpdates();
    };
    const std::string status = Texto(QDadosVenda, "status");
    if (VendaEmitida(status) && !Verdade(QDadosVenda, "scanntech_enviado") && EnviarVenda(codvenda, false))
        marcaEnviada("scanntech_enviado");
    if (!VendaCancelada(status)) return;

    // A cancellation goes out only after the sale itself was accepted, now or in an earlier run.
    // If the sale was accepted yesterday and its cancellation refused, today only the cancellation
    // is posted.
    bool enviada = Verdade(QDadosVenda, "scanntech_enviado");
    if (!enviada) {
        enviada = EnviarVenda(codvenda, false);
        if (enviada) marcaEnviada("scanntech_enviado");
    }
    if (enviada && EnviarVenda(codvenda, true)) marcaEnviada("scanntech_cancelamento");
}

// Builds and posts one message. True means accepted, or nothing to send; false means an answer
// other than 200; an exception means the sale could not be built or the exchange failed. The
// caller sets the flag only on true.
bool TDMScanntech::EnviarVenda(int codvenda, bool cancelamento) {
    ReabreConfigSilencioso();
    QVendas.Close();
    QVendas.ParamByName("codvenda").SetInteger(codvenda);
    QVendas.Open();
    if (QVendas.IsEmpty()) {
        // Flagging it as sent would lose the sale for good; the sweep logs it and goes on.
        const std::string falta = FaltaParaEnviar(codvenda);
        // An empty reason means that the sale does not exist or has no active item. It counts as
        // done, so that it is not offered again and again.
        if (falta.empty()) return true;
        throw Exception("não pode ser enviada: " + falta);
    }
    uScannTechVenda::TVenda venda;

    const TTime hora = LeHora(NormalizaHora(Texto(QVendas, "horasaida"), FClock));
    const TDateTime data = Momento(QVendas, "datasaida");
    // The day comes from datasaida with its own time dropped, and the time from horasaida. Adding
    // works because a time is a fraction of a day: 18:00 adds 0.75.
    venda.Fecha = TDateTime(DateOf(data).Value + hora.Value);

    const std::string numero = std::to_string(Inteiro(QVendas, "numeronf"));
    // The sign tells the two posts of a cancelled sale apart: note 1234 goes first as "1234" and
    // its cancellation as "-1234".
    venda.Numero = cancelamento ? "-" + numero : numero;
    venda.DescuentoTotal = Numero(QVendas, "desconto");
    venda.RecargoTotal = Numero(QVendas, "acrescimo");
    venda.Total = Numero(QVendas, "valortotalnf");
    venda.Cancelacion = cancelamento;
    venda.DocumentoCliente = Texto(QVendas, "cnpjcpf");
    // Must come after venda.Total is set, since the payments are checked against it.
    MontaPagamentos(codvenda, venda);

    QProdutos.Close();
    QProdutos.ParamByName("codvenda").SetInteger(Inteiro(QVendas, "codvenda"));
    QProdutos.Open();
    // The header can be found and this still be empty: it needs only active items, while QProdutos
    // also needs their rows in produto.
    if (QProdutos.IsEmpty()) {
        const std::string falta = FaltaParaEnviar(codvenda);
        if (falta.empty()) return true;
        throw Exception("não pode ser enviada: " + falta);
    }
    for (QProdutos.First(); !QProdutos.Eof(); QProdutos.Next()) {
        TProduto& item = venda.Detalles.emplace_back();
        const std::string codproduto = std::to_string(Inteiro(QProdutos, "codproduto"));
        const std::string codigobarra = Texto(QProdutos, "codigobarra");
        item.CodigoArticulo = codproduto;
        // An item without a usable bar code is sent under its product code, so the field is never
        // blank.
        item.CodigoBarras = TemConteudo(codigobarra) ? codigobarra : codproduto;
        item.DescripcionArticulo = Texto(QProdutos, "descricao");
        item.Cantidad = Numero(QProdutos, "quantidade");
        item.ImporteUnitario = Numero(QProdutos, "valorunitario");
        item.Importe = Numero(QProdutos, "valortotal");
        item.Descuento = Numero(QProdutos, "desconto");
        item.Recargo = Numero(QProdutos, "acrescimo");
    }
    // The message is complete before the exchange starts, so a sale that fails while being built
    // leaves no log row from here.
    const std::string mensagem = venda.GetJsonEnvio();

    const auto registra = [this, codvenda] { GravaLogScanntech("EnviarVenda", codvenda, TDateTime(), 0); };
    ComSegundoRegistro(registra, [&] {
        PreparaEnvioVenda(Texto(QVendas, "numerocaixa"), mensagem);
        ExecutaRequisicao(1);
        registra();
    });
    // A refusal is not an exception: it is logged like an acceptance and returns false, which
    // leaves the flag unset for a later attempt.
    return RESTResponse1.StatusCode() == 200;
}

// Repeats the joins of QVendas and QProdutos one at a time and names the first that fails. An
// empty result is no error: it tells EnviarVenda that there is nothing to send.
std::string TDMScanntech::FaltaParaEnviar(int codvenda) {
    QFaltaVenda.Close();
    QFaltaVenda.ParamByName("codvenda").SetInteger(codvenda);
    QFaltaVenda.Open();
    if (QFaltaVenda.IsEmpty() || !Verdade(QFaltaVenda, "temitens")) return {};
    const db::TField& codcaixa = QFaltaVenda.FieldByName("codcaixa");
    // An empty code and a code that points to no row get separate messages, because they are put
    // right in different places. The same goes for the series model below.
    if (codcaixa.IsNull()) return "a venda não tem caixa (codcaixa vazio)";
    if (!Verdade(QFaltaVenda, "temcaixa"))
        return "o caixa da venda (codcaixa " + codcaixa.AsString() + ") não existe na tabela caixa";
    const db::TField& codmodelo = QFaltaVenda.FieldByName("codmodeloserie");
    if (codmodelo.IsNull()) return "a venda não tem modelo e série (codmodeloserie vazio)";
    if (!Verdade(QFaltaVenda, "temmodelo"))
        return "o modelo e série da venda (codmodeloserie " + codmodelo.AsString() +
               ") não existe na tabela modeloserie";
    if (!Verdade(QFaltaVenda, "temprodutos"))
        return "os produtos dos itens da venda não existem na tabela produto";
    // Reached when every check passes although the caller found no rows, for instance because the
    // data changed between the two reads.
    return "a venda não foi encontrada com seus itens";
}

// Fills venda.Pagos in one of three ways: a single default payment, a single payment of the whole
// total, or one entry for each payment used.
void TDMScanntech::MontaPagamentos(int codvenda, uScannTechVenda::TVenda& venda) {
    const double total = venda.Total;
    const auto adiciona = [&venda](const std::string& nome, double importe) {
        TPagos& pago = venda.Pagos.emplace_back();
        pago.CodigoTipoPago = uScannTechVenda::TipoPagoScanntech(nome);
        pago.Importe = importe;
    };
    QPagamento.Close();
    QPagamento.ParamByName("codvenda").SetInteger(codvenda);
    QPagamento.Open();
    // With no payment row there is no name to translate, so the code is set directly and the whole
    // total goes under it.
    if (QPagamento.IsEmpty()) {
        TPagos& dinheiro = venda.Pagos.emplace_back();
        dinheiro.CodigoTipoPago = 9;
        dinheiro.Importe = total;
        return;
    }
    // totalpago repeats the same sum on each row, so the first row is enough. For a sale of 50.00
    // with payments of 30.00 and 15.00 the sum is 45.00, and one payment of 50.00 goes out under
    // the first row's name.
    QPagamento.First();
    // Payments that do not add up to the sale are sent as one payment of the whole total.
    if (Arredonda2(total) != Arredonda2(Numero(QPagamento, "totalpago"))) {
        adiciona(Texto(QPagamento, "nomepagamentonfce"), total);
        return;
    }
    double pago = 0;
    for (; !QPagamento.Eof(); QPagamento.Next()) {
        const double valor = Numero(QPagamento, "valorpago");
        // Skips rows without a positive amount, and whatever follows once the total is reached.
        // For a total of 50 and rows of 50, 5 and -5, only the 50 is sent.
        if (pago == total || valor <= 0) continue;
        adiciona(Texto(QPagamento, "nomepagamentonfce"), valor);
        pago += valor;
    }
}

// Changes the table only: the row already open in QDadosVenda keeps the old value until it is
// opened again.
void TDMScanntech::MarcaVendaScanntech(int codvenda) {
    QMarcaVendaScanntech.ParamByName("codvenda").SetInteger(codvenda);
    QMarcaVendaScanntech.ExecSQL();
}

// ReenviaVendas calls this just before ProcessaVenda. The order matters, since ProcessaVenda
// decides from the flags it reads and would skip an issued sale still flagged as sent.
void TDMScanntech::MarcaVendaNaoEnviada(int codvenda) {
    QMarcaVendaNaoEnviada.ParamByName("codvenda").SetInteger(codvenda);
    QMarcaVendaNaoEnviada.ExecSQL();
}

// ------------------------------------------------------------------ daily closings

void TDMScanntech::ProcessaMovimento(int codmovimento, bool envia, std::optional<TDate> dia) {
    ReabreConfigSilencioso();
    if (!envia) return;
    if (Texto(QConfig_Scanntech, "urlbase").empty()) return;

    QMovimento.Close();
    QMovimento.ParamByName("codmovimento").SetInteger(codmovimento);
    QMovimento.Open();
    // A zero date means that the movement has not closed yet, or does not exist. Neither has a
    // closing to send.
    const TDateTime datafinal = Momento(QMovimento, "datafinal");
    if (datafinal.IsZero()) return;
    const bool programa = Verdade(QMovimento, "scanntech_promocaoativa");
    if (!programa && EnviarTudoNoFuturo()) return;
    if (!programa) MarcaMovimentoScanntech(codmovimento);
    // A re-send names the day itself; otherwise the closing date is used. For a register opened on
    // the 10th and closed at 01:00 on the 11th, a re-send passes the 10th and a normal run the
    // 11th.
    EnviarFechamento(Inteiro(QMovimento, "codcaixa"), codmovimento, dia ? TDateTime(dia->Value) : datafinal);
}

// Returns true only when the closing was accepted and the updates of its flags ran. False covers
// both a day that has to wait and a refusal.
bool TDMScanntech::EnviarFechamento(int codcaixa, int codmovimento, TDateTime datafechamento) {
    const TDate dia = DateOf(datafechamento);
    // A closing accepted is never offered again: one counted before all of its day's sales are in
    // the programme would stay short for good. It waits, as a day without programme sales does.
    QVendasForaDoPrograma.Close();
    QVendasForaDoPrograma.ParamByName("dataemisao").SetDate(dia);
    QVendasForaDoPrograma.ParamByName("codcaixa").SetInteger(codcaixa);
    QVendasForaDoPrograma.Open();
    if (Inteiro(QVendasForaDoPrograma, "vendasforadoprograma") > 0) return false;

    QFechamento.Close();
    QFechamento.ParamByName("dataemisao").SetDate(dia);
    QFechamento.ParamByName("codcaixa").SetInteger(codcaixa);
    QFechamento.Open();
    // A day without matching sales gives no row at all, which Inteiro reads as 0.
    if (Inteiro(QFechamento, "quantidadevendasscanntech") <= 0) return false;

    uScannTechFechamento::TFechamento fechamento;
    fechamento.QtdCancelamento = Inteiro(QFechamento, "quantidadecancelamento");
    fechamento.QtdVendas = Inteiro(QFechamento, "quantidadevendas");
    fechamento.DataMovimento = Momento(QFechamento, "dataemisao");
    fechamento.TotalCancelamento = Numero(QFechamento, "valorcancelamento");
    fechamento.TotalVenda = Numero(QFechamento, "vendaliquida");
    const std::string mensagem = fechamento.GetAsJson();

    const auto registra = [&] { GravaLogScanntech("EnviarFechamento", 0, datafechamento, codcaixa); };
    bool aceito = false;
    ComSegundoRegistro(registra, [&] {
        PreparaEnvioFechamento(Texto(QFechamento, "numerocaixa"), mensagem);
        ExecutaRequisicao(1);
        registra();
        // Set before the flags are written, but a failing update leaves by exception, so no caller
        // sees true with that update undone.
        aceito = RESTResponse1.StatusCode() == 200;
        if (!aceito) return;

        // Flags by opening day and register first, then by code. The second update is needed when
        // the movement opened on another day than dia, as after midnight.
        QAtualizaMovimento.ParamByName("dataemisao").SetDate(dia);
        QAtualizaMovimento.ParamByName("codcaixa").SetInteger(codcaixa);
        QAtualizaMovimento.ExecSQL();
        if (codmovimento > 0) {
            QMarcaMovimentoEnviado.ParamByName("codmovimentoacumulado").SetInteger(codmovimento);
            QMarcaMovimentoEnviado.ExecSQL();
        } else {
            // Without a movement code the day and register are all there is to go by. The
            // parameter is called datafinal, but the statement compares it with the opening day.
            QMarcaMovimentoEnviadoPorData.ParamByName("datafinal").SetDate(dia);
            QMarcaMovimentoEnviadoPorData.ParamByName("codcaixa").SetInteger(codcaixa);
            QMarcaMovimentoEnviadoPorData.ExecSQL();
        }
    });
    return aceito;
}

// Puts one movement into the programme. ProcessaMovimento does this before trying to send, so the
// mark stays even if the closing has to wait.
void TDMScanntech::MarcaMovimentoScanntech(int codmovimento) {
    QMarcaMovimentoScanntech.ParamByName("codmovimentoacumulado").SetInteger(codmovimento);
    QMarcaMovimentoScanntech.ExecSQL();
}

// Does the same by register and opening day, for when no code is at hand. The statement casts the
// value to a date, so its time of day is ignored.
void TDMScanntech::MarcaMovimentoScanntechData(int codcaixa, TDateTime data) {
    QMarcaMovimentoScanntechData.ParamByName("codcaixa").SetInteger(codcaixa);
    QMarcaMovimentoScanntechData.ParamByName("data").SetDateTime(data);
    QMarcaMovimentoScanntechData.ExecSQL();
}

}  // namespace quelvo
