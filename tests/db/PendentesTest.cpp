// The sweep's sales selection against the real PostgreSQL: the statement the sweep runs keeps
// exactly the rows (every column, every repetition) of the suite's own statement, over every state
// a sale can be in.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LojaTeste.h"
#include "SelecoesDaSuite.h"
#include "TestDatabase.h"
#include "platform/db/Query.h"
#include "scanntech/Pendentes.h"

namespace quelvo {
namespace {

class SelecaoPendentes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "pendentes");
        Conn = std::make_unique<db::TConnection>(Db->Params());
        Conn->Connect();
    }
    static void TearDownTestSuite() {
        Conn.reset();
        Db.reset();
    }
    void SetUp() override {
        test::PreparaLoja(*Conn);
        Conn->ExecuteDirect("insert into config_scanntech (dataenviartudo) values (current_date - 55)");
    }

    static std::string Texto(const std::string& sql) {
        db::TQuery q(*Conn);
        q.SetSQL(sql);
        q.Open();
        return q.Fields()[0].AsString();
    }
    static std::string Colunas(const std::string& sql) {
        db::TQuery q(*Conn);
        q.SetSQL("select * from (" + sql + ") q limit 0");
        q.Open();
        std::string nomes;
        for (const auto& f : q.Fields()) nomes += f.FieldName() + ",";
        return nomes;
    }

    // The same rows on both sides, each as often, and the same columns; ours also in the form
    // servers before 12 read.
    static void MesmasLinhas(const std::string& nossa, const std::string& suite) {
        for (const std::string& forma : {nossa, sql_pendentes::ParaServidor(nossa, 110000)}) {
            EXPECT_EQ(Colunas(forma), Colunas(suite));
            EXPECT_EQ(Texto("select count(*) from ((" + suite + ") except all (" + forma + ")) x"), "0");
            EXPECT_EQ(Texto("select count(*) from ((" + forma + ") except all (" + suite + ")) x"), "0");
        }
    }

    static inline std::unique_ptr<test::TTestDatabase> Db;
    static inline std::unique_ptr<db::TConnection> Conn;
};

TEST_F(SelecaoPendentes, KeepsExactlyTheRowsOfTheSuitesStatementInEveryStateOfASale) {
    // Every combination at once: the NFC-e state (no row, empty, each issued and each cancelled
    // state, one of neither group), a second NFC-e row of the sale (none, cancelled, issued), both
    // flags (false, true, null), the payments (none, one, two, one cancelled, two of which one
    // cancelled) and the day (too recent, the window's newest day, inside, before dataenviartudo,
    // too old), dataenviartudo being 55 days ago.
    Conn->ExecuteDirect(R"SQL(
create temp table casos as
select (row_number() over ())::int as cod, s.status, s2.status as segunda, e.v as enviado, c.v as cancelamento,
       p.n as pagamentos, d.dias
from (values (null::varchar), (''), ('Transmitida'), ('Contingência'), ('Fechado'), ('Cancelada'), ('Inutilizada'),
             ('Contingência Inut.'), ('Cancelado'), ('Rejeitada')) s(status),
     (values (null::varchar), ('Cancelada'), ('Transmitida')) s2(status),
     (values (false), (true), (null::boolean)) e(v), (values (false), (true), (null::boolean)) c(v),
     (values (0), (1), (2), (3), (4)) p(n), (values (1), (2), (10), (50), (60), (61)) d(dias);
insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, scanntech_enviado,
                   scanntech_cancelamento)
    select cod, 1, 7, cod, current_date - dias, current_date - dias, enviado, cancelamento from casos;
insert into nfce (codvenda, status) select cod, status from casos where status is not null;
insert into nfce (codvenda, status) select cod, segunda from casos where segunda is not null;
insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago, cancelado)
    select cod, 1, 10, pagamentos = 3 or (pagamentos = 4 and i = 2)
    from casos, generate_series(1, case pagamentos when 3 then 1 when 4 then 2 else pagamentos end) i;
analyze venda, nfce, pgtomovimentoecf;
)SQL");
    const std::string nossa = sql_pendentes::QVendasReenviar;
    const std::string suite = test::kVendasReenviarDaSuite;

    // The same columns, by name and order (the callers read them by name), and the same rows, each
    // as often.
    MesmasLinhas(nossa, suite);
    EXPECT_EQ(Colunas(nossa),
              "codvenda,status,scanntech_enviado,scanntech_cancelamento,dataemisao,qtdpgto,reenviar,");

    // And they are the sales due, not an empty selection on both sides: inside the window and from
    // dataenviartudo on, with a payment not cancelled, and an NFC-e row that is issued with the sale
    // not accepted, or cancelled with the sale or its cancellation not accepted.
    const std::string devidas = Texto(R"SQL(
select count(*) from casos
where dias in (2, 10, 50) and pagamentos in (1, 2, 4)
  and exists (select from (values (status), (segunda)) n(s)
              where (s in ('Transmitida', 'Contingência', 'Fechado') and enviado is false)
                 or (s in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado')
                     and (enviado is false or cancelamento is false))))SQL");
    EXPECT_EQ(Texto("select count(distinct codvenda) from (" + nossa + ") q"), devidas);
    EXPECT_NE(devidas, "0");
    // A sale comes once for each of its NFC-e rows the outer condition keeps and each payment not
    // cancelled, and the count of payments counts both.
    EXPECT_EQ(
        Texto(
            "select count(*) from (" + nossa +
            ") q join casos k on k.cod = q.codvenda"
            " where q.qtdpgto <> (case k.pagamentos when 1 then 1 when 2 then 2 when 4 then 1 else 0 end)"
            "        * greatest(1, cast(k.status is not null as int) + cast(k.segunda is not null as int))"),
        "0");
    EXPECT_EQ(
        Texto("select count(*) from (" + nossa + ") q join casos on cod = codvenda where pagamentos = 2"),
        Texto("select 2 * count(*) from (" + nossa +
              ") q join casos on cod = codvenda where pagamentos = 1"));

    // A second settings row: the suite's cross join gives each sale once for each row whose
    // dataenviartudo it meets.
    Conn->ExecuteDirect("insert into config_scanntech (dataenviartudo) values (current_date - 20)");
    MesmasLinhas(nossa, suite);
    EXPECT_GT(
        std::stoi(Texto("select count(*) from (" + nossa + ") q where dataemisao >= current_date - 20")), 0);

    // And none of them: nothing at all.
    Conn->ExecuteDirect("delete from config_scanntech");
    MesmasLinhas(nossa, suite);
    EXPECT_EQ(Texto("select count(*) from (" + nossa + ") q"), "0");
}

// What a server before 12 reads: every WITH query without the word it does not know, and nothing
// else changed; from 12 on, the statements as written.
TEST_F(SelecaoPendentes, ServersBefore12GetTheWithQueriesWithoutMaterialized) {
    for (const char* sql : {sql_pendentes::QVendasReenviar, sql_pendentes::QMovimentoReenviar}) {
        const std::string antiga = sql_pendentes::ParaServidor(sql, 110022);
        EXPECT_EQ(antiga.find("materialized"), std::string::npos);
        EXPECT_NE(std::string(sql).find(" as materialized ("), std::string::npos);
        // Only the word went: as many characters fewer as it stood times.
        const std::string texto = sql;
        std::size_t vezes = 0;
        for (std::size_t at = texto.find(" as materialized ("); at != std::string::npos;
             at = texto.find(" as materialized (", at + 1))
            ++vezes;
        EXPECT_GT(vezes, 0u);
        EXPECT_EQ(antiga.size(), texto.size() - vezes * std::string("materialized ").size());
        EXPECT_EQ(sql_pendentes::ParaServidor(sql, 120000), sql);
        EXPECT_EQ(sql_pendentes::ParaServidor(sql, 150018), sql);
    }
}

TEST_F(SelecaoPendentes, ClosingsKeepExactlyTheRowsOfTheSuitesStatement) {
    // Registers of the NFC-e model (7, 8) and of another (9), each with every day from yesterday to
    // 62 days ago (too recent, the window's edges, inside, before dataenviartudo, too old); each day
    // of a register with one or two movements or a movement still open, and with one of the
    // exchanges logst may hold for it: none, a 200, a refusal, a 200 of another kind, a 200 of the
    // same day for another register. The two cycles (3 and 5 days) meet in every combination
    // within the window.
    Conn->ExecuteDirect(R"SQL(
create temp table dias as
select cx.c as codcaixa, d.dias, d.dias % 3 as movimentos,
       (array['nenhuma', 'aceito', 'recusado', 'outrotipo', 'outrocaixa'])[1 + d.dias % 5] as troca
from (values (7), (8), (9)) cx(c), generate_series(1, 62) d(dias);
insert into movimentoacumulado (codcaixa, datainicial, datafinal)
    select codcaixa, current_date - dias + time '07:00',
           case when movimentos = 0 then null else current_date - dias + time '14:00' end
      from dias;
insert into movimentoacumulado (codcaixa, datainicial, datafinal)
    select codcaixa, current_date - dias + time '14:00', current_date - dias + time '22:00'
      from dias where movimentos = 2;
insert into logst (tipo, codigoresposta, codcaixafechamento, datafechamento)
    select case troca when 'outrotipo' then 'EnviarVenda' else 'EnviarFechamento' end,
           case troca when 'recusado' then 500 else 200 end,
           case troca when 'outrocaixa' then (case codcaixa when 7 then 8 else 7 end) else codcaixa end,
           current_date - dias
      from dias where troca <> 'nenhuma';
analyze movimentoacumulado, logst;
)SQL");
    const std::string nossa = sql_pendentes::QMovimentoReenviar;
    const std::string suite = test::kMovimentoReenviarDaSuite;
    MesmasLinhas(nossa, suite);
    EXPECT_EQ(Colunas(nossa), "codmovimentoacumulado,codcaixa,datafinal,");
    // Not an empty selection on both sides: some register's days are due, some are not.
    const int devidos = std::stoi(Texto("select count(*) from (" + nossa + ") q"));
    EXPECT_GT(devidos, 0);
    EXPECT_LT(devidos,
              std::stoi(Texto("select count(distinct (codcaixa, datafinal::date)) from movimentoacumulado"
                              " where codcaixa in (7, 8) and datafinal::date"
                              " between current_date - 55 and current_date - 2")));

    // Two settings rows, then none.
    Conn->ExecuteDirect("insert into config_scanntech (dataenviartudo) values (current_date - 20)");
    MesmasLinhas(nossa, suite);
    Conn->ExecuteDirect("delete from config_scanntech");
    MesmasLinhas(nossa, suite);
}

}  // namespace
}  // namespace quelvo
