#pragma once
// The indexes of the store database that the monitor's statements are written for. The suite's
// own schema need not have them (a foreign key makes no index on the referencing column), and
// without one a statement reads its whole table where it would read a few rows: the tick then
// costs seconds to minutes on the server the registers share. The monitor never changes the
// store's schema itself; it names what is missing, with the statement that creates it.

#include <string>
#include <vector>

namespace quelvo {

namespace db {
class TConnection;
}

struct TIndiceLoja {
    const char* Tabela;
    const char* Colunas;  // "codcaixafechamento, datafechamento": the leading columns, in order
    const char* Nome;     // the name the statement below gives it
    const char* Para;     // what reads by it, in the file log's words
    // What it costs to be without it (or, recommended, what it saves), as bench_loja_grande
    // measured it on two years of a busy store: 1,000,000 sales, 80,000 in the sweep's window.
    const char* SemEle;
    const char* Condicao = nullptr;  // a partial index's: the rows it holds
};

// Every index the monitor relies on.
const std::vector<TIndiceLoja>& IndicesDaLoja();

// Indexes that make a tick cheaper still; the monitor is fast enough without them.
const std::vector<TIndiceLoja>& IndicesRecomendados();

// Those of `quais` the store database lacks: no valid index of the table leads with the columns,
// in that order, whole (not partial) or, for a partial one, with a condition of its own.
std::vector<TIndiceLoja> IndicesFaltando(db::TConnection& conexao,
                                         const std::vector<TIndiceLoja>& quais = IndicesDaLoja());

// "create index concurrently venda_dataemisao on venda (dataemisao);"
std::string ComandoCriacao(const TIndiceLoja& indice);

// The file log's words for what is missing: each index, what goes slow without it and its
// statement. Empty when nothing is.
std::string MensagemIndicesFaltando(const std::vector<TIndiceLoja>& faltando);

}  // namespace quelvo
