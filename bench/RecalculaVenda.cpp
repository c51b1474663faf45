// The recalculation of a cancelled sale of 20 items, as the monitor runs it before the
// cancellation is sent, against its floor: the same statements sent raw through libpq on one
// connection, with the same proration arithmetic, in the same run. It also counts the round trips
// of one recalculation.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TestDatabase.h"
#include "common/uArredondaABNT.h"
#include "entities/DTO.Configuracao.h"
#include "entities/DTO.Emitente.h"
#include "entities/DTO.EmitenteDFe.h"
#include "entities/DTO.ProdutoVenda.h"
#include "entities/DTO.Venda.h"
#include "orm/qvSQL.h"
#include "platform/db/Query.h"
#include "regras/ComandosVenda.h"
#include "regras/Controller.Venda.h"

namespace {

using namespace quelvo;

constexpr int kCodvenda = 1;
// The seeding SQL writes the 20 rows itself through generate_series, and this constant only feeds
// the printed message, so the two must be changed together.
constexpr int kItens = 20;

// Created in main before any benchmark runs and reset there explicitly. The benchmarks and
// RoundTripsMonitor take their connection parameters from it, so they can run only between those
// two points.
std::unique_ptr<test::TTestDatabase> Db;

// A store of the normal tax regime (the longest list of tax statements) and its cancelled sale.
void PreparaLoja(db::TConnection& conn) {
    // The items go in before the sale because the sale's product total is summed from them. Row i
    // costs 3.17 * i with quantity 1 + i % 3, so row 20 is 3 * 63.40 = 190.20, the largest, and
    // the total is 1375.78. The negative adjustment of 7.77 makes the recalculation prorate a
    // discount.
    conn.ExecuteDirect(R"SQL(
insert into cidade (codcidade, nomecidade, uf, codigomunicipio) values (1, 'Campinas', 'SP', 3509502);
insert into regimetributario (codregimetributario, descricao, crt) values (1, 'Regime normal', 3);
insert into emitente (codemitente, razaosocial, cnpjcpf, codcidade, codregimetributario)
    values (1, 'Mercado Enxuto Ltda', '11.222.333/0001-81', 1, 1);
insert into configuracao (reduziricmsbasepiscofins, pis, cofins) values (true, 0.65, 3.0);
insert into cfop (codcfop, codigo, nomecfop) values (1, 5102, 'Venda');
insert into modeloserie (codmodeloserie, modelo, serie) values (1, '65', '1');
insert into aliquotaecf (cti, aliquota, codcfopsaida) values ('T', 18, 5102);
insert into produto (codproduto, descricao, unidademedida, ncm, cti, cst, csosn, aliquotaicms, reducaoicms, cstpis, cstcofins)
    values (1, 'Arroz 5kg', 'UN', '10063021', 'T', '000', '102', 18, 0, '01', '01'),
           (2, 'Feijão 1kg', 'UN', '07133319', 'T', '020', '102', 18, 10, '01', '01');
insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal)
    select 1, 1 + i % 2, 1, 1 + i % 3, 3.17 * i, 3.17 * i * (1 + i % 3) from generate_series(1, 20) i;
insert into venda (codvenda, codmodeloserie, codcfop, dfe_status, valortotalproduto, descontoacrescimoproduto,
                   valorfrete, valorseguro, scanntech_cancelamento)
    select 1, 1, 1, 'Cancelada', sum(valortotal), -7.77, 0, 0, true from produtovenda;
)SQL");
}

// Connecting and building the controller stay outside the timed loop. Every iteration recalculates
// the same sale on the same connection.
void RecalculaVendaMonitor(benchmark::State& state) {
    db::TConnection conn(Db->Params());
    conn.Connect();
    const TControllerVenda vendas(conn);
    for (auto _ : state) vendas.RecalculaVenda(kCodvenda, false);
}

// The statements of one recalculation as the framework writes them, read back and written
// through libpq directly.
class TRecalculoBruto {
public:
    // Builds every select text once, so the timed runs send finished strings. Each Select must
    // fill its string before the where clause is appended, and the aliases v and pv must match
    // those the framework generates. The connection is borrowed: the caller opens and finishes it.
    explicit TRecalculoBruto(PGconn* conn) : FConn(conn) {
        orm::TqvSQL<TVenda> venda(true);
        venda.Select(FSelectVenda);
        FSelectVenda += " where v.codvenda = " + std::to_string(kCodvenda);
        orm::TqvSQL<TProdutoVenda> itens(true);
        itens.Select(FSelectItens);
        FSelectItens += " where pv.codvenda = " + std::to_string(kCodvenda) +
                        " and pv.statusatualizado is null order by pv.sequencia";
        orm::TqvSQL<TEmitenteDFe>(true).Select({"crt"}, FSelectCrt);
        FSelectCrt += " limit 1";
        orm::TqvSQL<TConfiguracao>(true).Select({"reduziricmsbasepiscofins"}, FSelectReduz);
        FSelectReduz += " limit 1";
        orm::TqvSQL<TVenda>(true).Select(
            {"valortotalproduto", "descontoitens", "acrescimoitens", "basecalculoicms", "valoricms",
             "valorpis", "valorcofins", "totalibpt", "valortotalnf", "vicmsmono", "vicmsmonoreten",
             "vicmsmonoret", "qbcmono", "qbcmonoret"},
            FSelectTotais);
        FSelectTotais += " where v.codvenda = " + std::to_string(kCodvenda) + " limit 1";
        FCodvenda = std::to_string(kCodvenda);
    }

    // Covers the latest Executa only, since each run starts the count again from zero.
    int RoundTrips() const { return FRoundTrips; }

    // Runs one whole recalculation in a single transaction, each statement waiting for its answer.
    // The order matters: the proration works from the total and items read first, the tax
    // statements follow it, and the totals are read back only after QAtualizaTotalVenda.
    void Executa() {
        FRoundTrips = 0;
        Comando("BEGIN");
        PGresult* venda = Consulta(FSelectVenda);
        const double base = Numero(venda, "valortotalproduto");
        const double ajuste = Numero(venda, "descontoacrescimoproduto");
        PQclear(venda);

        PGresult* itens = Consulta(FSelectItens);
        std::vector<std::pair<int, double>> lista;  // sequencia, valortotal
        const int colSeq = PQfnumber(itens, "sequencia"), colTotal = PQfnumber(itens, "valortotal");
        for (int i = 0; i < PQntuples(itens); ++i)
            lista.emplace_back(std::atoi(PQgetvalue(itens, i, colSeq)),
                               std::atof(PQgetvalue(itens, i, colTotal)));
        PQclear(itens);

        // One signed adjustment feeds two columns. With -7.77, desconto receives 7.77 and
        // acrescimo 0; a positive value does the reverse.
        Rateia(lista, "desconto", ajuste > 0 ? 0 : -ajuste, base);
        Rateia(lista, "acrescimo", ajuste > 0 ? ajuste : 0, base);
        // Freight and insurance are zero in the seeded sale, so each of these calls sends just the
        // update that clears its column.
        Rateia(lista, "valorfrete", 0, base);
        Rateia(lista, "valorseguro", 0, base);

        // Read for its cost alone: the result is dropped, and the list of tax statements below is
        // fixed for the seeded regime.
        PGresult* crt = Consulta(FSelectCrt);
        PQclear(crt);
        for (const char* sql :
             {comandos::QAtualizaTributacaoICMS, comandos::QAtualizaTributacaoBaseIcms,
              comandos::QAtualizaTributacaoValorIcms, comandos::QAtualizaTribCombustivel,
              comandos::QAtualizaTributacaoPisCofins, comandos::QAtualizaTributacaoBasePISCOFINS})
            ComVenda(sql);
        PGresult* reduz = Consulta(FSelectReduz);
        PQclear(reduz);
        ComVenda(comandos::QAtualizaTributacaoReduzBaseICMSPISCOFINS);
        ComVenda(comandos::QAtualizaTributacaoValoresPISCOFINS);
        ComVenda(comandos::QAtualizaTotalVenda);
        PGresult* totais = Consulta(FSelectTotais);
        const double totalProdutos = Numero(totais, "valortotalproduto");
        PQclear(totais);

        // The sale written whole, as saving a record does: its row read, written, read back.
        PGresult* linha = Consulta(FSelectVenda);
        PQclear(linha);
        // In an SQL update the right-hand side sees the row as it was, so valortotalnf uses the
        // stored valortotalproduto, the value just read into totalProdutos.
        Comando("update venda set valortotalproduto = " + std::to_string(totalProdutos) +
                ", valortotalnf = valortotalproduto + valorst + valoripi + valorfrete + valorseguro + "
                "descontoacrescimoproduto where codvenda = " +
                FCodvenda);
        PGresult* relida = Consulta(FSelectVenda);
        PQclear(relida);
        Comando("COMMIT");
    }

private:
    // Spreads valor over the items in proportion to their totals, rounded to cents, and puts the
    // rounding difference on the largest item visited. For 7.77 over 1375.78 the item of 190.20
    // gets 1.07; the 20 parcels add up to 7.76, so that item is written again as 1.08.
    void Rateia(const std::vector<std::pair<int, double>>& lista, const char* coluna, double valor,
                double base) {
        // Clears the column first, so nothing remains from an earlier run when the method returns
        // early or the loop stops before the last item.
        Comando(std::string("UPDATE produtovenda SET ") + coluna + " = 0 WHERE codvenda = " + FCodvenda);
        if (base == 0 || valor == 0) return;
        const double fator = ArredondaABNT(valor / base, 15, 0.00001);
        long double soma = 0;
        // Starts below zero so that an item with a zero total can still be chosen. The strict
        // comparison below keeps the first of equal items.
        double maior = -1;
        int seqMaior = 0;
        double parcelaMaior = 0;
        for (const auto& [sequencia, valortotal] : lista) {
            const double parcela = ArredondaABNT(fator * valortotal, 2, 0.00001);
            soma += parcela;
            if (valortotal > maior) {
                maior = valortotal;
                seqMaior = sequencia;
                parcelaMaior = parcela;
            }
            Grava(coluna, parcela, sequencia);
            // Rounded-up parcels can use up the whole value before the last item; the items left
            // keep the zero written above.
            if (valor <= soma) break;
        }
        // Rounding removes the floating-point noise of the subtraction, so an exact split compares
        // equal to zero and sends no extra update. The rest is negative when the parcels exceed
        // the value.
        const double resto = ArredondaABNT(static_cast<double>(valor - soma), 15, 0.00001);
        if (seqMaior != 0 && resto != 0) Grava(coluna, parcelaMaior + resto, seqMaior);
    }
    void Grava(const char* coluna, double valor, int sequencia) {
        char texto[64];
        // Seventeen significant digits are enough to carry a double through text without changing
        // it.
        std::snprintf(texto, sizeof texto, "%.17g", valor);
        Comando(std::string("UPDATE produtovenda SET ") + coluna + " = " + texto +
                " WHERE sequencia = " + std::to_string(sequencia));
    }
    void ComVenda(const char* sql) {
        // The statements take their one parameter as $1, as the framework sends them.
        std::string texto = sql;
        // Both spellings are 9 characters long, the length replaced. Each replacement removes one
        // occurrence, so searching again from the start ends, and repeated names all share the
        // single $1.
        for (const char* nome : {":codvenda", ":CODVENDA"})
            for (std::size_t p; (p = texto.find(nome)) != std::string::npos;) texto.replace(p, 9, "$1");
        const char* valores[] = {FCodvenda.c_str()};
        ++FRoundTrips;
        PQclear(PQexecParams(FConn, texto.c_str(), 1, nullptr, valores, nullptr, nullptr, 0));
    }
    void Comando(const std::string& sql) {
        ++FRoundTrips;
        PQclear(PQexecParams(FConn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    }
    // The caller owns the result and must release it with PQclear.
    PGresult* Consulta(const std::string& sql) {
        ++FRoundTrips;
        return PQexecParams(FConn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    }
    // Reads the first row only. No rows give 0, and so does a NULL field, which libpq returns as
    // an empty string.
    static double Numero(PGresult* r, const char* coluna) {
        return PQntuples(r) > 0 ? std::atof(PQgetvalue(r, 0, PQfnumber(r, coluna))) : 0;
    }

    PGconn* FConn;
    std::string FSelectVenda, FSelectItens, FSelectCrt, FSelectReduz, FSelectTotais, FCodvenda;
    int FRoundTrips = 0;
};

void RecalculaVendaRaw(benchmark::State& state) {
    PGconn* conn = bench::ConnectRaw(Db->Params());
    TRecalculoBruto recalculo(conn);
    for (auto _ : state) recalculo.Executa();
    // Set after the loop, so it reports the count of the last iteration.
    state.counters["round_trips_raw"] = recalculo.RoundTrips();
    PQfinish(conn);
}

// Measures the second recalculation as the difference between two readings of the connection's
// running counter, which leaves out connecting and the first-use reads.
double RoundTripsMonitor() {
    db::TConnection conn(Db->Params());
    conn.Connect();
    const TControllerVenda vendas(conn);
    vendas.RecalculaVenda(kCodvenda, false);  // the table descriptions are read once per connection
    const uint64_t antes = conn.RoundTrips();
    vendas.RecalculaVenda(kCodvenda, false);
    return static_cast<double>(conn.RoundTrips() - antes);
}

// Both benchmarks use the same unit and repetitions so their medians can be divided. Main looks
// the results up by these function names, so renaming one means changing the strings there.
BENCHMARK(RecalculaVendaRaw)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(RecalculaVendaMonitor)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    bench::InitializeInterleaved(argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_recalcula");
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        PreparaLoja(conn);
    }
    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nRecalculaVenda of a cancelled sale of %d items, monitor / raw libpq floor (median): %.3f\n",
        kItens, reporter.Ratio("RecalculaVendaMonitor", "RecalculaVendaRaw"));
    std::printf("Time per recalculation, monitor (median): %.2f ms (target: at most 5 ms)\n",
                reporter.Medians["RecalculaVendaMonitor"]);
    // RoundTripsMonitor runs here, after the benchmarks, on a connection of its own, so its extra
    // recalculations stay out of the timings. It still needs the database, which is dropped from
    // Db just below.
    std::printf("Round trips of one recalculation: monitor %.0f, raw floor %.0f\n", RoundTripsMonitor(),
                reporter.Counters["round_trips_raw"]);
    Db.reset();
    benchmark::Shutdown();
}
