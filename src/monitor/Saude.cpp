/*
 * Turns plain facts about the database, the exchanges and what is pending into a state, its reason
 * and a one-line summary. FatosSaudeDoStatus builds those facts from a status report, with
 * FatosDasTrocas filling in the exchanges. AvaliaSaude lets AvaliaEnvios judge the sends and then
 * adds file log trouble to the wording, leaving the state alone. Nothing is kept between calls and
 * the current time is an argument, so the same facts and time give the same result.
 */
#include "monitor/Saude.h"

#include <cstdio>

#include "monitor/FatosStatus.h"
#include "monitor/uMonitor.h"

namespace quelvo {
namespace {

constexpr char kSeparador[] = " · ";

std::string Quantidade(int n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// "às 10:42"; "em 12/12 às 10:42" on another day than `agora`'s; with the year in another year.
std::string Quando(TDateTime momento, TDateTime agora) {
    const TDateTimeParts m = DecodeDateTime(momento);
    // The longest form, with day, month and four-digit year, takes 24 bytes in UTF-8 with its
    // terminator; a longer one would be cut by snprintf.
    char texto[32];
    if (DateOf(momento) == DateOf(agora))
        std::snprintf(texto, sizeof texto, "às %02d:%02d", m.Hour, m.Minute);
    else if (m.Year == DecodeDateTime(agora).Year)
        std::snprintf(texto, sizeof texto, "em %02d/%02d às %02d:%02d", m.Day, m.Month, m.Hour, m.Minute);
    else
        std::snprintf(texto, sizeof texto, "em %02d/%02d/%04d às %02d:%02d", m.Day, m.Month, m.Year, m.Hour,
                      m.Minute);
    return texto;
}

// "3 vendas e 1 fechamento"; empty when both are zero.
std::string Pendentes(int vendas, int fechamentos) {
    std::string texto;
    if (vendas > 0) texto = Quantidade(vendas, "venda", "vendas");
    if (fechamentos > 0)
        texto += (texto.empty() ? "" : " e ") + Quantidade(fechamentos, "fechamento", "fechamentos");
    return texto;
}

// Status 0 is an exchange without an answer and is worded as such instead of being printed as a
// number.
std::string TextoTroca(const std::optional<TTrocaScanntech>& troca, TDateTime agora) {
    if (!troca) return "Nenhuma troca com a Scanntech ainda";
    return "Última troca com a Scanntech: " +
           (troca->Status == 0 ? std::string("sem resposta") : std::to_string(troca->Status)) + " " +
           Quando(troca->DataHora, agora);
}

std::string TextoPendentes(const TFatosSaude& f) {
    // Both counts are needed: with only one known, the text says "not counted" instead of giving a
    // partial sum.
    if (!f.Vendas || !f.Fechamentos) return "pendências ainda não contadas";
    const std::string pendentes = Pendentes(*f.Vendas, *f.Fechamentos);
    return pendentes.empty() ? "nada aguardando" : pendentes + " aguardando";
}

std::string TextoProxima(const std::optional<TDateTime>& proxima, TDateTime agora) {
    // A time already reached counts as due: a query set for 11:00 reads "agora" from 11:00 on.
    if (!proxima || *proxima <= agora) return "próxima consulta agora";
    return "próxima consulta " + Quando(*proxima, agora);
}

}  // namespace

const char* NomeEstado(TEstadoSaude estado) {
    // There is no default case, so a compiler can warn when a new state has no name here.
    switch (estado) {
        case TEstadoSaude::EmDia:
            return "em dia";
        case TEstadoSaude::Aguardando:
            return "aguardando";
        case TEstadoSaude::ComFalha:
            return "com falha";
    }
    return "";
}

std::string LinhaStatusServico(const TSaude& saude) {
    std::string estado = NomeEstado(saude.Estado);
    // The arithmetic works only for a first letter from a to z, which the three names have: 'c'
    // becomes 'C'. A name starting with an accented letter would be garbled.
    estado[0] = static_cast<char>(estado[0] - 'a' + 'A');
    return estado + kSeparador + saude.Linha;
}

namespace {

// The state as the sends make it.
TSaude AvaliaEnvios(const TFatosSaude& f, TDateTime agora) {
    TSaude s;
    // Without an account the exchanges and counts say nothing useful, so this branch returns
    // early. An unreachable database still turns the state into a failure.
    if (!f.Configurada) {
        s.Estado = TEstadoSaude::Aguardando;
        s.Motivo = "a Scanntech não está configurada nesta loja";
        s.Linha = kTextoNaoConfigurada;
        if (!f.BancoAcessivel) {
            s.Estado = TEstadoSaude::ComFalha;
            s.Motivo = "sem acesso ao banco de dados";
            s.Linha = std::string("Sem acesso ao banco de dados") + kSeparador + s.Linha;
        }
        return s;
    }

    // The line is built from the facts alone, before the state is known. A database problem then
    // goes in front, and being unreachable hides a refusal of writes.
    s.Linha = TextoTroca(f.UltimaTroca, agora) + kSeparador + TextoPendentes(f) + kSeparador +
              TextoProxima(f.Proxima, agora);
    if (!f.BancoAcessivel)
        s.Linha = std::string("Sem acesso ao banco de dados") + kSeparador + s.Linha;
    else if (!f.RecusaGravacoes.empty())
        s.Linha = std::string("Banco de dados recusa gravações") + kSeparador + s.Linha;

    // Counts not yet made pass as 0 here, so they do not trigger the overdue branch; a later
    // branch tests for them before "em dia" can be reached.
    const int vendas = f.Vendas.value_or(0), fechamentos = f.Fechamentos.value_or(0);
    // The default for the branches below that set only Motivo. Their order matters: the first that
    // holds gives the reason, so failures come before overdue items.
    s.Estado = TEstadoSaude::Aguardando;
    if (!f.BancoAcessivel) {
        s.Estado = TEstadoSaude::ComFalha;
        s.Motivo = "sem acesso ao banco de dados";
    } else if (!f.RecusaGravacoes.empty()) {
        s.Estado = TEstadoSaude::ComFalha;
        s.Motivo = "o banco de dados recusa gravações: " + f.RecusaGravacoes +
                   "; nada é trocado com a Scanntech até que aceite";
    } else if (f.TrocasSem200Seguidas >= kTrocasSem200ParaFalha) {
        s.Estado = TEstadoSaude::ComFalha;
        s.Motivo = "as últimas " + std::to_string(f.TrocasSem200Seguidas) +
                   " trocas com a Scanntech ficaram sem resposta ou foram recusadas";
    } else if (vendas + fechamentos > 0) {
        // The verb follows the total: one sale gives "1 venda passou", one sale and one closing
        // give "1 venda e 1 fechamento passaram".
        s.Motivo = Pendentes(vendas, fechamentos) + (vendas + fechamentos == 1 ? " passou" : " passaram") +
                   " do dia de envio sem chegar à Scanntech";
    } else if (!f.UltimaTroca) {
        s.Motivo = "nenhuma troca com a Scanntech ainda";
    } else if (f.UltimaTroca->Status == 0) {
        s.Motivo = "a última troca com a Scanntech ficou sem resposta";
    } else if (f.UltimaTroca->Status != 200) {
        s.Motivo = "a última troca com a Scanntech foi respondida " + std::to_string(f.UltimaTroca->Status);
    } else if (!f.Vendas || !f.Fechamentos) {
        s.Motivo = "as vendas e os fechamentos aguardando ainda não foram contados";
    } else {
        // Reached only when the last exchange was answered 200 and both counts are known and zero.
        s.Estado = TEstadoSaude::EmDia;
        s.Motivo = "a última troca com a Scanntech foi respondida 200 e nada está atrasado";
    }
    return s;
}

}  // namespace

TSaude AvaliaSaude(const TFatosSaude& f, TDateTime agora) {
    TSaude s = AvaliaEnvios(f, agora);
    if (!f.ErroLog.empty()) {
        // Appended to a finished reason, so AvaliaEnvios must have run first. In the line the log
        // warning goes in front, even of a database warning.
        s.Motivo += "; o log de falhas não pode ser gravado (" + f.ErroLog + ")";
        if (f.EntradasLogNaoGravadas > 0)
            s.Motivo += " e " + Quantidade(f.EntradasLogNaoGravadas, "entrada foi", "entradas foram") +
                        " só para a saída de erros";
        s.Linha = std::string("Log de falhas sem gravar") + kSeparador + s.Linha;
    }
    return s;
}

void FatosDasTrocas(const std::vector<TTroca>& trocas, TFatosSaude& f) {
    // Clears what an earlier call left, so the same facts can be filled again.
    f.UltimaTroca.reset();
    f.TrocasSem200Seguidas = 0;
    if (!trocas.empty()) {
        const TTroca& t = trocas.front();
        // An exchange without a code is stored as status 0, the mark for no answer.
        f.UltimaTroca = TTrocaScanntech{t.Codigo.value_or(0), t.DataHora.value_or(TDateTime())};
    }
    // Counts from the newest back to the first 200: codes 500, none, 200, 500 give 2. The count
    // cannot exceed the list's length, so the caller must pass at least kTrocasSem200ParaFalha
    // exchanges for a failure to show.
    for (const TTroca& t : trocas) {
        if (t.Codigo.value_or(0) == 200) break;
        ++f.TrocasSem200Seguidas;
    }
}

TFatosSaude FatosSaudeDoStatus(const TFatosStatus& r) {
    TFatosSaude f;
    // An open connection is not enough: a step left unanswered also counts as no access.
    f.BancoAcessivel = r.Banco.Principal.Aberta && r.Banco.PassoSemResposta.empty();
    // Settings that were not read count as configured, so a failed reading is not reported as a
    // store without an account.
    f.Configurada = !r.Scanntech.Lida || (r.Scanntech.Tem && !r.Scanntech.UrlBase[0].empty());
    FatosDasTrocas(r.Trocas.Trocas, f);
    // Unread counts stay empty, which AvaliaEnvios words as not counted instead of zero.
    // Cancellations play no part in the health.
    if (r.Pendentes.Lida) {
        f.Vendas = r.Pendentes.Vendas;
        f.Fechamentos = r.Pendentes.Fechamentos;
    }
    if (r.Agenda.Lida) f.Proxima = r.Agenda.Proxima;
    f.RecusaGravacoes = r.Banco.RecusaGravacoes;
    f.ErroLog = r.Log.Erro;
    return f;
}

namespace {

// 3400 as "3.400".
std::string ComMilhares(std::size_t n) {
    std::string digitos = std::to_string(n), out;
    for (std::size_t i = 0; i < digitos.size(); ++i) {
        // A dot goes in wherever the digits left are a multiple of three: in 3400, at index 1,
        // three are left, giving "3.400". The test for i > 0 keeps 340 from becoming ".340".
        if (i > 0 && (digitos.size() - i) % 3 == 0) out += '.';
        out += digitos[i];
    }
    return out;
}

}  // namespace

std::string TextoEnvioEmAndamento(std::size_t atual, std::size_t vendas, std::size_t fechamentos) {
    // The noun agrees with the total and not with `atual`: a pass of one sale reads "1 de 1
    // venda". With both counts at zero it falls to "vendas".
    const char* itens = fechamentos == 0 ? (vendas == 1 ? "venda" : "vendas")
                        : vendas == 0    ? (fechamentos == 1 ? "fechamento" : "fechamentos")
                                         : "vendas e fechamentos";
    return "Enviando à Scanntech: " + ComMilhares(atual) + " de " + ComMilhares(vendas + fechamentos) + " " +
           itens;
}

}  // namespace quelvo
