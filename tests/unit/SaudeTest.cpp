// The monitor's health worked out from its facts: which state each set of facts gives, with what
// reason, and the line the tooltip and the service's status show.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "monitor/Saude.h"

namespace quelvo {
namespace {

// Gives AvaliaSaude fixed sets of facts together with a fixed present moment, and compares the
// state, the reason and the display line it returns. The moment is an argument and the facts are
// plain values, so no clock, database or network is involved and the texts can be compared whole.
// Facts a case leaves out keep the defaults of TFatosSaude, and several cases depend on that. The
// last test passes the results on to LinhaStatusServico, which puts the state's name in front of
// the line.
const TDateTime kAgora = EncodeDateTime(2026, 12, 14, 10, 50, 0);
// The 31 seconds show that lines cut the time to the minute: 10:42:31 is shown as 10:42. Used as
// the next query's time it is already past, and the line then says "agora".
const TDateTime kAs1042 = EncodeDateTime(2026, 12, 14, 10, 42, 31);
const TDateTime kAs1100 = EncodeDateTime(2026, 12, 14, 11, 0, 0);

// Status 0 stands for an exchange without an answer, shown as "sem resposta" instead of a number.
TTrocaScanntech Troca(int status, TDateTime quando = kAs1042) {
    return {status, quando};
}

// The table also fixes which fact wins when several apply. With three exchanges in a row without a
// 200 and 4 sales overdue, the reason names the exchanges; with the database out of reach, a last
// exchange answered 200 does not prevent the failure state.
TEST(Saude, EachSetOfFactsGivesItsStateReasonAndLine) {
    struct TCaso {
        const char* Nome;
        // A count left out differs from a count of zero: zero gives "nada aguardando", while a
        // missing one gives "pendências ainda não contadas" and keeps the state from being EmDia.
        // A missing next time reads "agora".
        TFatosSaude Fatos;
        // The number of exchanges in a row without a 200 separates waiting from failing: 2 give
        // Aguardando, 3 give ComFalha. Refusals such as 401 count the same as no answer.
        TEstadoSaude Estado;
        // Verb and noun agree with the counts, and a zero part is left out: "1 venda passou", "2
        // fechamentos passaram", "3 vendas e 1 fechamento passaram".
        std::string Motivo;
        // Times on the day of kAgora show the hour alone; on another day, past or future, the date
        // comes first, as in "em 12/12 às 18:05". Without a configured account the line is a
        // single sentence, even though that case includes an exchange.
        std::string Linha;
    };
    const TCaso casos[] = {
        {.Nome = "everything flows",
         .Fatos = {.UltimaTroca = Troca(200), .Vendas = 0, .Fechamentos = 0, .Proxima = kAs1100},
         .Estado = TEstadoSaude::EmDia,
         .Motivo = "a última troca com a Scanntech foi respondida 200 e nada está atrasado",
         .Linha = "Última troca com a Scanntech: 200 às 10:42 · nada aguardando · próxima consulta às 11:00"},
        {.Nome = "sales and a closing overdue, the last exchange answered",
         .Fatos = {.UltimaTroca = Troca(200), .Vendas = 3, .Fechamentos = 1, .Proxima = kAs1100},
         .Estado = TEstadoSaude::Aguardando,
         .Motivo = "3 vendas e 1 fechamento passaram do dia de envio sem chegar à Scanntech",
         .Linha = "Última troca com a Scanntech: 200 às 10:42 · 3 vendas e 1 fechamento aguardando · próxima "
                  "consulta às 11:00"},
        {.Nome = "one sale overdue",
         .Fatos = {.UltimaTroca = Troca(200), .Vendas = 1, .Fechamentos = 0, .Proxima = kAs1100},
         .Estado = TEstadoSaude::Aguardando,
         .Motivo = "1 venda passou do dia de envio sem chegar à Scanntech",
         .Linha =
             "Última troca com a Scanntech: 200 às 10:42 · 1 venda aguardando · próxima consulta às 11:00"},
        {.Nome = "closings only",
         .Fatos = {.UltimaTroca = Troca(200), .Vendas = 0, .Fechamentos = 2, .Proxima = kAs1100},
         .Estado = TEstadoSaude::Aguardando,
         .Motivo = "2 fechamentos passaram do dia de envio sem chegar à Scanntech",
         .Linha =
             "Última troca com a Scanntech: 200 às 10:42 · 2 fechamentos aguardando · próxima consulta às "
             "11:00"},
        {.Nome = "two failures in a row are not yet a failure",
         .Fatos = {.UltimaTroca = Troca(500),
                   .TrocasSem200Seguidas = 2,
                   .Vendas = 0,
                   .Fechamentos = 0,
                   .Proxima = kAs1100},
         .Estado = TEstadoSaude::Aguardando,
         .Motivo = "a última troca com a Scanntech foi respondida 500",
         .Linha = "Última troca com a Scanntech: 500 às 10:42 · nada aguardando · próxima consulta às 11:00"},
        {.Nome = "three without an answer",
         .Fatos = {.UltimaTroca = Troca(0),
                   .TrocasSem200Seguidas = 3,
                   .Vendas = 4,
                   .Fechamentos = 0,
                   .Proxima = kAs1100},
         .Estado = TEstadoSaude::ComFalha,
         .Motivo = "as últimas 3 trocas com a Scanntech ficaram sem resposta ou foram recusadas",
         .Linha =
             "Última troca com a Scanntech: sem resposta às 10:42 · 4 vendas aguardando · próxima consulta "
             "às 11:00"},
        {.Nome = "refusals count as well",
         .Fatos = {.UltimaTroca = Troca(401),
                   .TrocasSem200Seguidas = 5,
                   .Vendas = 0,
                   .Fechamentos = 0,
                   .Proxima = kAs1100},
         .Estado = TEstadoSaude::ComFalha,
         .Motivo = "as últimas 5 trocas com a Scanntech ficaram sem resposta ou foram recusadas",
         .Linha = "Última troca com a Scanntech: 401 às 10:42 · nada aguardando · próxima consulta às 11:00"},
        {.Nome = "the database gone comes first",
         .Fatos = {.BancoAcessivel = false,
                   .UltimaTroca = Troca(200),
                   .Vendas = 0,
                   .Fechamentos = 0,
                   .Proxima = kAs1042},
         .Estado = TEstadoSaude::ComFalha,
         .Motivo = "sem acesso ao banco de dados",
         .Linha =
             "Sem acesso ao banco de dados · Última troca com a Scanntech: 200 às 10:42 · nada aguardando · "
             "próxima consulta agora"},
        {.Nome = "no exchange yet",
         .Fatos = {.Vendas = 0, .Fechamentos = 0},
         .Estado = TEstadoSaude::Aguardando,
         .Motivo = "nenhuma troca com a Scanntech ainda",
         .Linha = "Nenhuma troca com a Scanntech ainda · nada aguardando · próxima consulta agora"},
        {.Nome = "nothing counted yet",
         .Fatos = {.UltimaTroca = Troca(200), .Proxima = kAs1100},
         .Estado = TEstadoSaude::Aguardando,
         .Motivo = "as vendas e os fechamentos aguardando ainda não foram contados",
         .Linha =
             "Última troca com a Scanntech: 200 às 10:42 · pendências ainda não contadas · próxima consulta "
             "às 11:00"},
        {.Nome = "another day's times carry their day",
         .Fatos = {.UltimaTroca = Troca(200, EncodeDateTime(2026, 12, 12, 18, 5, 0)),
                   .Vendas = 0,
                   .Fechamentos = 0,
                   .Proxima = EncodeDateTime(2026, 12, 15, 8, 0, 0)},
         .Estado = TEstadoSaude::EmDia,
         .Motivo = "a última troca com a Scanntech foi respondida 200 e nada está atrasado",
         .Linha =
             "Última troca com a Scanntech: 200 em 12/12 às 18:05 · nada aguardando · próxima consulta em "
             "15/12 às 08:00"},
        {.Nome = "no Scanntech account",
         .Fatos = {.Configurada = false, .UltimaTroca = Troca(200)},
         .Estado = TEstadoSaude::Aguardando,
         .Motivo = "a Scanntech não está configurada nesta loja",
         .Linha = "A Scanntech não está configurada nesta loja (tabela config_scanntech)."},
    };
    for (const TCaso& c : casos) {
        // Names the case in the output of any check that fails in this round.
        SCOPED_TRACE(c.Nome);
        const TSaude s = AvaliaSaude(c.Fatos, kAgora);
        // States are compared by name so that a failure prints something readable; the std::string
        // makes it a comparison of text.
        EXPECT_EQ(NomeEstado(s.Estado), std::string(NomeEstado(c.Estado)));
        EXPECT_EQ(s.Motivo, c.Motivo);
        EXPECT_EQ(s.Linha, c.Linha);
    }
}

TEST(Saude, TheServiceLineStartsWithTheState) {
    // The same facts as the table's first case, so the expected text is that case's line with "Em
    // dia · " before it.
    const TSaude emDia =
        AvaliaSaude({.UltimaTroca = Troca(200), .Vendas = 0, .Fechamentos = 0, .Proxima = kAs1100}, kAgora);
    EXPECT_EQ(
        LinhaStatusServico(emDia),
        "Em dia · Última troca com a Scanntech: 200 às 10:42 · nada aguardando · próxima consulta às 11:00");
    const TSaude falha = AvaliaSaude({.BancoAcessivel = false}, kAgora);
    // rfind with position 0 can match at the start alone, so a result of 0 means the line begins
    // with this text. The rest of the line is left unchecked, as the table covers its wording.
    EXPECT_EQ(LinhaStatusServico(falha).rfind("Com falha · Sem acesso ao banco de dados · ", 0), 0u);
    // With no facts at all the result is waiting, not failure: by default the database counts as
    // reachable and the account as configured, and no exchange has happened yet.
    const TSaude aguardando = AvaliaSaude({}, kAgora);
    EXPECT_EQ(LinhaStatusServico(aguardando).rfind("Aguardando · ", 0), 0u);
}

}  // namespace
}  // namespace quelvo
