/*
 * Writes the test account to config_scanntech and reads logst back as plain structs, both through
 * parameterised or fixed SQL on the caller's connection. Columns that may be NULL become
 * optionals, so a test can tell a missing value from a zero or an empty text.
 */
#include "ScanntechTeste.h"

#include "platform/db/Query.h"

namespace quelvo::test {

void GravaContaScanntech(db::TConnection& conn, const std::string& urlBase,
                         const std::vector<std::pair<std::string, std::string>>& outras) {
    std::string colunas = "usuario, senha, idempresa, idlocal, urlbase";
    std::string valores = "'usuario', 'senha', '53', '1', :urlbase";
    // Column names go into the SQL text itself and must be valid there, while values are bound.
    // With one pair {"x", "1"} the lists gain ", x" and ", :v0", and the loop below binds v0 to
    // "1", so both loops must number alike.
    for (std::size_t i = 0; i < outras.size(); ++i) {
        colunas += ", " + outras[i].first;
        valores += ", :v" + std::to_string(i);
    }
    db::TQuery insert(conn);
    insert.SetSQL("insert into config_scanntech (" + colunas + ") values (" + valores + ")");
    insert.ParamByName("urlbase").SetString(urlBase);
    for (std::size_t i = 0; i < outras.size(); ++i)
        insert.ParamByName("v" + std::to_string(i)).SetString(outras[i].second);
    insert.ExecSQL();
}

std::vector<TLinhaLogst> LinhasLogst(db::TConnection& conn) {
    db::TQuery q(conn);
    q.SetSQL(
        "select id, tipo, datahorasolicitacao, tempogasto, baseurl, resource, resposta,"
        " resposta is null as semresposta, codigoresposta, codvenda, codcaixafechamento,"
        " datafechamento from logst order by id");
    q.Open();
    std::vector<TLinhaLogst> rows;
    for (; !q.Eof(); q.Next()) {
        TLinhaLogst r;
        r.Id = q.FieldByName("id").AsInteger();
        r.Tipo = q.FieldByName("tipo").AsString();
        r.DataHora = q.FieldByName("datahorasolicitacao").AsDateTime();
        r.TempoGasto = q.FieldByName("tempogasto").AsInteger();
        r.BaseUrl = q.FieldByName("baseurl").AsString();
        r.Resource = q.FieldByName("resource").AsString();
        // The server's own null test decides: NULL leaves Resposta without a value, while a stored
        // '' gives a present, empty string.
        if (!q.FieldByName("semresposta").AsBoolean()) r.Resposta = q.FieldByName("resposta").AsString();
        r.Codigo = q.FieldByName("codigoresposta").AsInteger();
        if (!q.FieldByName("codvenda").IsNull()) r.CodVenda = q.FieldByName("codvenda").AsInteger();
        if (!q.FieldByName("codcaixafechamento").IsNull())
            r.CodCaixa = q.FieldByName("codcaixafechamento").AsInteger();
        if (!q.FieldByName("datafechamento").IsNull())
            r.DataFechamento = q.FieldByName("datafechamento").AsString();
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace quelvo::test
