#include "monitor/IndicesLoja.h"

#include "platform/db/Query.h"

namespace quelvo {

const std::vector<TIndiceLoja>& IndicesDaLoja() {
    static const std::vector<TIndiceLoja> indices = {
        {"venda", "dataemisao", "venda_dataemisao", "a seleção das vendas a enviar (a janela de 60 dias)",
         "+0,15 s em cada consulta das promoções com 1 milhão de vendas"},
        {"nfce", "codvenda", "nfce_codvenda",
         "a seleção das vendas a enviar e a situação de cada venda enviada",
         "+0,11 s em cada consulta das promoções e +0,25 s em cada venda enviada, com 1 milhão de vendas"},
        {"pgtomovimentoecf", "codvenda", "pgtomovimentoecf_codvenda", "os pagamentos de cada venda enviada",
         "+0,13 s em cada venda enviada com 1 milhão de pagamentos"},
        {"produtovenda", "codvenda", "produtovenda_codvenda", "os itens de cada venda enviada",
         "+0,5 s em cada venda enviada com 2 milhões de itens"},
        {"logst", "codcaixafechamento, datafechamento", "logst_fechamento",
         "a seleção dos fechamentos a enviar (o que já foi aceito de cada um)",
         "+0,15 s em cada consulta das promoções com 1 milhão de linhas em logst"},
    };
    return indices;
}

const std::vector<TIndiceLoja>& IndicesRecomendados() {
    static const std::vector<TIndiceLoja> indices = {
        {"nfce", "codvenda", "nfce_codvenda_cancelada", "a seleção das vendas a enviar (as notas canceladas)",
         "a consulta das promoções sem nada a enviar cai de 36 ms para 25 ms com 80 mil vendas na janela",
         "status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado')"},
    };
    return indices;
}

std::vector<TIndiceLoja> IndicesFaltando(db::TConnection& conexao, const std::vector<TIndiceLoja>& quais) {
    db::TQuery q(conexao);
    q.SetSQL(R"(select exists (
         select 1
           from pg_index i
          where i.indrelid = to_regclass(:tabela)
            and i.indisvalid
            and (i.indpred is null) = (:parcial = 0)
            and (select array_agg(a.attname::text order by k.n)
                   from unnest(i.indkey::int2[]) with ordinality as k(attnum, n)
                   join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
                  where k.n <= cardinality(string_to_array(:colunas, ', ')))
                = string_to_array(:colunas, ', ')) as tem)");
    std::vector<TIndiceLoja> faltando;
    for (const TIndiceLoja& indice : quais) {
        q.Close();
        q.ParamByName("tabela").SetString(indice.Tabela);
        q.ParamByName("colunas").SetString(indice.Colunas);
        q.ParamByName("parcial").SetInteger(indice.Condicao ? 1 : 0);
        q.Open();
        if (!q.FieldByName("tem").AsBoolean()) faltando.push_back(indice);
    }
    return faltando;
}

std::string ComandoCriacao(const TIndiceLoja& indice) {
    return std::string("create index concurrently ") + indice.Nome + " on " + indice.Tabela + " (" +
           indice.Colunas + ")" + (indice.Condicao ? std::string(" where ") + indice.Condicao : "") + ";";
}

std::string MensagemIndicesFaltando(const std::vector<TIndiceLoja>& faltando) {
    if (faltando.empty()) return {};
    std::string texto =
        "Faltam no banco da loja índices de que as consultas do monitor dependem; sem eles cada consulta lê "
        "a "
        "tabela inteira, e a consulta das promoções pode levar de segundos a minutos no servidor que os "
        "caixas "
        "usam. O monitor não altera o banco; crie-os (sem bloquear os caixas) com:";
    for (const TIndiceLoja& i : faltando)
        texto += std::string(" ") + ComandoCriacao(i) + " (" + i.Tabela + " (" + i.Colunas + "): " + i.Para +
                 "; sem ele, " + i.SemEle + ")";
    return texto;
}

}  // namespace quelvo
