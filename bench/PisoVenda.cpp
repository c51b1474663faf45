/*
 * Drives one sale from its database rows to an HTTP post and back to a log row, with as little
 * work around libpq and libcurl as possible. The constructor prepares the statements and the curl
 * handle once, so that Processa pays only for work done per sale. Processa reads the sale's state,
 * lets Corpo build the message, posts it and records the outcome. Statements returning rows go
 * through Consulta and the others through Comando; both add to the same round trip count. The
 * connection and the curl handle are shared by all calls, so an object must not be used by two
 * threads at once.
 */
#include "PisoVenda.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "BenchSupport.h"
#include "platform/Base64.h"
#include "platform/sys/Clock.h"
#include "scanntech/uDMScanntech.h"
#include "scanntech/uDMScanntechSQL.h"
#include "scanntech/uScannTechVenda.h"

namespace quelvo::bench {

namespace {

// Returning the full byte count tells libcurl the answer was consumed; a smaller number would
// abort the transfer with a write error.
std::size_t Descarta(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// A JSON string, or null when empty, as the message sends texts.
void Texto(std::string& c, std::string_view texto) {
    if (texto.empty()) {
        c.append("null");
        return;
    }
    c.push_back('"');
    for (char ch : texto) {
        // A quote or backslash gets a backslash before it, so the text a"b is sent as "a\"b".
        // Other bytes, accented UTF-8 letters included, are copied unchanged.
        if (ch == '"' || ch == '\\') c.push_back('\\');
        c.push_back(ch);
    }
    c.push_back('"');
}

// The settings and log selections as the monitor's data module runs them.
constexpr char kSqlConfig[] =
    "select id,\n       usuario,\n       senha,\n       idempresa,\n       idlocal,\n       urlbase,\n"
    "       urlbase2,\n       urlbase3,\n       urlvendas,\n       urlfechamento,\n       urlpromocao,\n"
    "       intervaloentreenvios,\n       dataenviartudo,\n       minutosentreconsultapromocao,\n"
    "       dataultimaconsultapromocao,\n       urlreenviomovimento,\n       urlreenviofechamento\n"
    "from config_scanntech";
constexpr char kSqlLog[] =
    "select id,\n       tipo,\n       datahorasolicitacao,\n       tempogasto,\n       baseurl,\n"
    "       resource,\n       resposta,\n       codigoresposta,\n       codvenda,\n"
    "       codcaixafechamento,\n       datafechamento\nfrom logst\nwhere id = 0";

}  // namespace

std::string Numerada(const char* sql) {
    std::string texto = sql;
    // The search ends because "$1" does not contain the name it replaces, which is 9 characters
    // long. Repeated occurrences all become the same "$1", so one bound value serves the whole
    // statement.
    for (std::size_t p; (p = texto.find(":codvenda")) != std::string::npos;) texto.replace(p, 9, "$1");
    return texto;
}

TPisoVenda::TPisoVenda(const db::TConnectionParams& params, const std::string& baseUrl,
                       const std::string& resource, bool completo)
    : FCompleto(completo),
      FConn(ConnectRaw(params)),
      FEasy(curl_easy_init()),
      FBaseUrl(baseUrl),
      FResource(resource),
      FUrl(baseUrl + "/" + resource),
      FDados(Numerada(sql_scanntech::QDadosVenda)),
      FVendas(Numerada(sql_scanntech::QVendas)),
      FPagamento(Numerada(sql_scanntech::QPagamento)),
      FProdutos(Numerada(sql_scanntech::QProdutos)),
      FMarca(Numerada(sql_scanntech::QMarcaVendaScanntech)) {
    // curl_slist_append copies each string, so the temporaries may go. It starts a list from a
    // null FHeaders and returns the head to keep. "Expect:" without a value removes that header,
    // which keeps libcurl from waiting for a "100 Continue" before it sends a larger body.
    for (const std::string& h :
         {"Authorization: Basic " + EncodeBase64("usuario:senha"),
          std::string("Content-Type: application/json"), std::string("pdv-version: ") + kVersaoScanntech,
          std::string("backEnd-version: ") + kVersaoScanntech, std::string("Expect:")})
        FHeaders = curl_slist_append(FHeaders, h.c_str());
    curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FEasy, CURLOPT_TCP_NODELAY, 1L);
    // libcurl copies the URL but not the header list, so FHeaders must stay allocated for as long
    // as the handle performs requests.
    curl_easy_setopt(FEasy, CURLOPT_URL, FUrl.c_str());
    curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaders);
    curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &Descarta);
}

TPisoVenda::~TPisoVenda() {
    PQfinish(FConn);
    curl_slist_free_all(FHeaders);
    curl_easy_cleanup(FEasy);
}

bool TPisoVenda::Processa(int codvenda) {
    const std::string chave = std::to_string(codvenda);
    // Only the success of this read matters; its rows are dropped, as the floor needs just the
    // cost of the round trip.
    if (FCompleto && !Consulta(kSqlConfig, nullptr)) return false;
    TResultadoPtr dados = Consulta(FDados, chave.c_str());
    // A sale that does not exist gives false, just like a failed statement.
    if (!dados || PQntuples(dados.get()) == 0) return false;
    // Columns are taken by position, so the order of the QDadosVenda select list matters here.
    // libpq returns booleans as the texts "t" and "f", and a null as an empty string, which counts
    // as not true.
    const std::string status = PQgetvalue(dados.get(), 0, 1);
    const bool enviado = *PQgetvalue(dados.get(), 0, 2) == 't';
    // This runs before the status is looked at, so a sale that is not going to be posted is still
    // marked.
    if (*PQgetvalue(dados.get(), 0, 4) != 't' && !Comando(FMarca.c_str(), {chave.c_str()})) return false;
    if (enviado || (status != "Transmitida" && status != "Contingência" && status != "Fechado")) return true;

    if (FCompleto && !Consulta(kSqlConfig, nullptr)) return false;
    const std::string corpo = Corpo(chave);
    if (corpo.empty()) return false;
    if (FCompleto && !Consulta(kSqlConfig, nullptr)) return false;
    // libcurl keeps only the pointer to the body, so corpo must live until curl_easy_perform
    // returns. The handle is reused, and each post sets pointer and size again.
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDS, corpo.c_str());
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE, static_cast<long>(corpo.size()));
    // Only a transport failure ends here. An HTTP error status such as 500 still counts as
    // performed and goes on to be logged.
    if (curl_easy_perform(FEasy) != CURLE_OK) return false;
    long codigo = 0;
    curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &codigo);

    const std::string codigoTexto = std::to_string(codigo);
    bool ok;
    if (FCompleto) {
        ok = Consulta(kSqlLog, nullptr) != nullptr;
        // The id and time are fetched first and sent back as parameters. padroes must outlive the
        // insert, because the values passed are pointers into it; the && chain keeps them from
        // being read when the query failed.
        TResultadoPtr padroes = Consulta("select nextval('logst_id_seq'::regclass), now()", nullptr);
        ok = ok && padroes &&
             Comando(
                 "insert into logst (id, tipo, datahorasolicitacao, tempogasto, baseurl, resource,"
                 " codigoresposta, codvenda) values ($1, $2, $3, $4, $5, $6, $7, $8)",
                 {PQgetvalue(padroes.get(), 0, 0), "EnviarVenda", PQgetvalue(padroes.get(), 0, 1), "1",
                  FBaseUrl.c_str(), FResource.c_str(), codigoTexto.c_str(), chave.c_str()});
    } else {
        ok = Comando(
            "insert into logst (tipo, datahorasolicitacao, tempogasto, baseurl, resource,"
            " codigoresposta, codvenda) values ($1, $2, $3, $4, $5, $6, $7)",
            {"EnviarVenda", "2024-03-05 09:30:00.250", "1", FBaseUrl.c_str(), FResource.c_str(),
             codigoTexto.c_str(), chave.c_str()});
    }
    // An answer other than 200 still returns true once its log row is stored, but the sale's sent
    // flag is left alone.
    if (!ok || codigo != 200) return ok;
    return Comando("update venda set scanntech_enviado = $1 where codvenda = $2", {"t", chave.c_str()});
}

// The offset depends on the date as well as the time, so both form the key. The returned reference
// stays valid when more entries are added, since std::map does not move its elements.
const std::string& TPisoVenda::Zona(const std::string& data, const std::string& hora) {
    const std::string chave = data + "T" + hora;
    auto z = FZonas.find(chave);
    if (z != FZonas.end()) return z->second;
    int a = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(data.c_str(), "%d-%d-%d", &a, &m, &d);
    std::sscanf(hora.c_str(), "%d:%d:%d", &h, &mi, &s);
    const int minutos = LocalUtcOffsetMinutes(EncodeDateTime(a, m, d, h, mi, s));
    return FZonas.emplace(chave, uScannTechVenda::FormataDeslocamento(minutos)).first->second;
}

std::string TPisoVenda::Corpo(const std::string& chave) {
    TResultadoPtr venda = Consulta(FVendas, chave.c_str());
    TResultadoPtr pagamentos = Consulta(FPagamento, chave.c_str());
    TResultadoPtr produtos = Consulta(FProdutos, chave.c_str());
    if (!venda || !pagamentos || !produtos || PQntuples(venda.get()) == 0) return {};
    PGresult* v = venda.get();
    std::string hora = PQgetvalue(v, 0, 2);
    // A time without seconds is completed to the last second of its minute: "09:30" becomes
    // "09:30:59". Zona then receives the completed time.
    if (hora.size() == 5) hora += ":59";
    const std::string data = PQgetvalue(v, 0, 1);
    std::string c;
    c.reserve(2048);
    // This views the text inside the result, so it is valid only while venda lives. Amounts are
    // copied into the message as the database wrote them, without passing through a double.
    const std::string_view total = PQgetvalue(v, 0, 4);
    c.append(R"({"total":)").append(total);
    c.append(R"(,"codigoMoneda":"986","cotizacion":1,"fecha":")")
        .append(data)
        .append("T")
        .append(hora)
        .append(".000")
        .append(Zona(data, hora));
    c.append(R"(","documentoCliente":)");
    Texto(c, PQgetvalue(v, 0, 7));
    c.append(R"(,"descuentoTotal":)").append(PQgetvalue(v, 0, 8));
    c.append(R"(,"recargoTotal":)").append(PQgetvalue(v, 0, 9));
    c.append(R"(,"cancelacion":false,"numero":")").append(PQgetvalue(v, 0, 3));
    c.append(R"(","codigoCanalVenta":1,"pagos":[)");

    PGresult* p = pagamentos.get();
    const double valorTotal = std::atof(total.data());
    const auto pagamento = [&c](const char* nome, std::string_view importe, bool primeiro) {
        c.append(primeiro ? "" : ",").append(R"({"codigoTipoPago":)");
        c.append(std::string_view(nome) == "Cartão de Crédito" ? "10" : "9");
        c.append(R"(,"codigoMoneda":"986","importe":)").append(importe);
        c.append(R"(,"cotizacion":1,"documentoCliente":null,"bin":null,"ultimosDigitosTarjeta":null,)"
                 R"("numeroAutorizacion":null,"codigoTarjeta":null})");
    };
    if (PQntuples(p) == 0) {
        pagamento("Dinheiro", total, true);
    } else if (std::lround(valorTotal * 100) != std::lround(std::atof(PQgetvalue(p, 0, 4)) * 100)) {
        pagamento(PQgetvalue(p, 0, 2), total, true);
    } else {
        double pago = 0;
        bool primeiro = true;
        for (int i = 0; i < PQntuples(p); ++i) {
            const double valor = std::atof(PQgetvalue(p, i, 3));
            // With a total of 50 and rows of 30, 20 and 10, the first two are listed and the third
            // is skipped because pago is already 50. The separate primeiro flag keeps the commas
            // right when leading rows are skipped, which the index i could not do.
            if (pago == valorTotal || valor <= 0) continue;
            pagamento(PQgetvalue(p, i, 2), PQgetvalue(p, i, 3), primeiro);
            primeiro = false;
            pago += valor;
        }
    }

    c.append(R"(],"detalles":[)");
    PGresult* d = produtos.get();
    for (int i = 0; i < PQntuples(d); ++i) {
        const char* codproduto = PQgetvalue(d, i, 0);
        const char* barras = PQgetvalue(d, i, 1);
        c.append(i ? "," : "").append(R"({"codigoArticulo":")").append(codproduto);
        // A product without a barcode is sent with its own code in that field.
        c.append(R"(","codigoBarras":")").append(*barras ? barras : codproduto);
        c.append(R"(","descripcionArticulo":)");
        Texto(c, PQgetvalue(d, i, 2));
        c.append(R"(,"cantidad":)").append(PQgetvalue(d, i, 3));
        c.append(R"(,"importeUnitario":)").append(PQgetvalue(d, i, 4));
        c.append(R"(,"importe":)").append(PQgetvalue(d, i, 5));
        c.append(R"(,"descuento":)").append(PQgetvalue(d, i, 6));
        c.append(R"(,"recargo":)").append(PQgetvalue(d, i, 7)).append("}");
    }
    c.append("]}");
    return c;
}

// Without a key no parameter is bound; with one, the address of the local pointer serves as a
// one-element array. The count goes up even when the statement fails. A null result from libpq
// also reads as an error status, so callers need only test for null.
TResultadoPtr TPisoVenda::Consulta(const std::string& sql, const char* chave) {
    static const Oid kInt4 = 23;
    ++FRoundTrips;
    TResultadoPtr r(PQexecParams(FConn, sql.c_str(), chave ? 1 : 0, chave ? &kInt4 : nullptr,
                                 chave ? &chave : nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return nullptr;
    return r;
}

bool TPisoVenda::Comando(const char* sql, std::vector<const char*> valores) {
    static const Oid kFlag[] = {16, 23};
    static const Oid kLog[] = {25, 1114, 23, 25, 25, 23, 23};
    static const Oid kLogComId[] = {23, 25, 1114, 23, 25, 25, 23, 23};
    static const Oid kChave[] = {23};
    // The types are chosen by the number of values alone, and libpq reads one type per value. A
    // statement with a count other than 1, 2, 7 or 8, or with the same count but other types,
    // needs its own array here.
    const Oid* tipos = valores.size() == 2   ? kFlag
                       : valores.size() == 7 ? kLog
                       : valores.size() == 8 ? kLogComId
                                             : kChave;
    ++FRoundTrips;
    TResultadoPtr r(PQexecParams(FConn, sql, static_cast<int>(valores.size()), tipos, valores.data(), nullptr,
                                 nullptr, 0));
    // An update that matches no row also counts as success, while a statement that returns rows
    // would give false.
    return PQresultStatus(r.get()) == PGRES_COMMAND_OK;
}

}  // namespace quelvo::bench
