// The README's sample outputs come from a real run of the program: --help, the status report of
// the demo store after one tick (text and JSON) and one entry of the file log are produced here and
// compared with the README's blocks, each between "<!-- exemplo: NAME -->" and "<!-- fim -->".
//
// What changes from run to run (ports, dates and times, durations, free space) is masked by the
// same rules on both sides before whole blocks are compared, so every line, label, key and their
// order are checked while the README may show realistic values. The run's program folder, database
// and login are written as a store's (/opt/quelvo-monitor-scanntech, quelvo, loja).
//
// QUELVO_README_REGENERA=1 writes the blocks of this run into the README instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestPrograma.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr char kPastaLoja[] = "/opt/quelvo-monitor-scanntech";
constexpr char kFim[] = "<!-- fim -->";

std::string Marcador(const std::string& nome) {
    return "<!-- exemplo: " + nome + " -->";
}

// What differs between two runs of the same store, written the same way on both sides.
std::string Mascara(std::string texto) {
    static const std::pair<std::regex, const char*> kRegras[] = {
        {std::regex(R"(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2})"), "dd/mm/aaaa hh:mm:ss"},
        {std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"), "aaaa-mm-dd hh:mm:ss"},
        {std::regex(R"(\d{2}-\d{2}-\d{4}_\d{2}-\d{2}-\d{2})"), "dd-mm-aaaa_hh-mm-ss"},
        {std::regex(R"(\d{2}/\d{2}/\d{4})"), "dd/mm/aaaa"},
        {std::regex(R"(\d{4}-\d{2}-\d{2})"), "aaaa-mm-dd"},
        // The health line's short forms: "às 10:42", and "em 12/12 às 18:05" when the next query or
        // the last exchange falls on another day than the run's (a run near midnight).
        {std::regex(R"(em (\d{2}/\d{2}|dd/mm/aaaa) às)"), "às"},
        {std::regex(R"(às \d{2}:\d{2})"), "às hh:mm"},
        {std::regex(R"((127\.0\.0\.1|localhost):\d+)"), "$1:PORTA"},
        {std::regex(R"(\b\d+ ms\b)"), "N ms"},
        {std::regex(R"("durationMs":\d+)"), R"("durationMs":N)"},
        {std::regex(R"(\b\d+ (MB|KB)\b)"), "N $1"},
        {std::regex(R"("freeBytes":\d+)"), R"("freeBytes":N)"},
    };
    for (const auto& [regra, troca] : kRegras) texto = std::regex_replace(texto, regra, troca);
    return texto;
}

// The program's one-line JSON as the README shows it: one top-level key a line, an array of
// objects one object a line, everything else as the program wrote it.
std::string JsonLegivel(const std::string& texto) {
    const ordered_json j = ordered_json::parse(texto);
    std::string out = "{\n";
    std::size_t i = 0;
    for (const auto& [chave, valor] : j.items()) {
        out += "  " + ordered_json(chave).dump() + ": ";
        if (valor.is_array() && !valor.empty() && valor.front().is_object()) {
            out += "[\n";
            for (std::size_t k = 0; k < valor.size(); ++k)
                out += "    " + valor[k].dump() + (k + 1 < valor.size() ? ",\n" : "\n");
            out += "  ]";
        } else {
            out += valor.dump();
        }
        out += ++i < j.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

// The text between a block's marker and its end, without the code fence around it; none when the
// README has no such block.
struct TBloco {
    std::size_t Inicio = 0, Fim = 0;  // the fenced text's place in the README
    std::string Texto;
};
std::optional<TBloco> Bloco(const std::string& readme, const std::string& nome) {
    const std::string marcador = Marcador(nome);
    const std::size_t m = readme.find(marcador + "\n");
    if (m == std::string::npos) return std::nullopt;
    const std::size_t cerca = m + marcador.size() + 1;
    const std::size_t fim = readme.find(std::string("\n") + kFim, cerca);
    if (fim == std::string::npos || readme.compare(cerca, 3, "```") != 0) return std::nullopt;
    TBloco b;
    b.Inicio = readme.find('\n', cerca) + 1;
    // The closing fence is the block's last line.
    const std::size_t fechamento = readme.rfind('\n', fim - 1) + 1;
    if (fechamento < b.Inicio || readme.compare(fechamento, 3, "```") != 0) return std::nullopt;
    b.Fim = fechamento;
    b.Texto = readme.substr(b.Inicio, b.Fim - b.Inicio);
    return b;
}

struct TExemplo {
    std::string Nome;
    std::string Texto;  // as the README shows it
    bool Json = false;  // compared after both sides were laid out by JsonLegivel
};

std::string Comparavel(const TExemplo& e, const std::string& texto) {
    return Mascara(e.Json ? JsonLegivel(texto) : texto);
}

// Compares every sample with its README block, or with QUELVO_README_REGENERA=1 writes them in.
void ConfereLeiame(const std::vector<TExemplo>& exemplos) {
    const fs::path caminho = fs::path(QUELVO_RAIZ) / "README.md";
    std::string readme = test::ReadFile(caminho);
    const char* regenera = std::getenv("QUELVO_README_REGENERA");
    if (regenera && std::string(regenera) == "1") {
        for (const TExemplo& e : exemplos) {
            const auto b = Bloco(readme, e.Nome);
            ASSERT_TRUE(b) << "README.md has no block " << Marcador(e.Nome) << " … " << kFim;
            readme.replace(b->Inicio, b->Fim - b->Inicio, e.Json ? JsonLegivel(e.Texto) : e.Texto);
        }
        const fs::path novo = caminho.string() + ".novo";
        { std::ofstream(novo, std::ios::binary) << readme; }
        fs::rename(novo, caminho);
        std::cout << "README.md: " << exemplos.size() << " sample blocks written from this run\n";
        return;
    }
    for (const TExemplo& e : exemplos) {
        const auto b = Bloco(readme, e.Nome);
        ASSERT_TRUE(b) << "README.md has no block " << Marcador(e.Nome) << " … " << kFim;
        std::string leiame;
        try {
            leiame = Comparavel(e, b->Texto);
        } catch (const std::exception& erro) {
            ADD_FAILURE() << "the README's block " << e.Nome << " is no JSON object: " << erro.what();
            continue;
        }
        EXPECT_EQ(leiame, Comparavel(e, e.Texto))
            << "The README's sample " << Marcador(e.Nome)
            << " differs from the program's (masked as above). If the program changed on purpose, "
               "rewrite the samples with: QUELVO_README_REGENERA=1 ctest --test-dir build -R ExemplosDoReadme";
    }
}

std::string Substitui(std::string texto, const std::string& de, const std::string& para) {
    if (de.empty()) return texto;
    for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
        texto.replace(p, de.size(), para);
    return texto;
}

std::string Arquivo(const std::string& relativo) {
    return test::ReadFile(fs::path(QUELVO_RAIZ) / relativo);
}

// The masks hide what varies from run to run, and nothing a reader relies on.
TEST(ExemplosDoReadme, MaskHidesOnlyWhatVariesBetweenRuns) {
    const std::string base =
        "Banco de dados: 127.0.0.1:15268/quelvo (usuário loja)\n"
        "Próxima consulta de promoções: 14/12/2026 02:22:00\n"
        "  13/12/2026 02:10:04  EnviarVenda  status 500  35 ms  http://127.0.0.1:39477\n"
        "Espaço livre na pasta do programa (/opt/quelvo-monitor-scanntech): 5120 MB\n"
        "A enviar agora: 2 vendas, 1 cancelamento, 1 fechamento\n"
        "  Última troca com a Scanntech: 200 às 10:42 · 3 vendas aguardando · próxima consulta em 12/12 às 11:00\n";
    const std::string outraExecucao =
        "Banco de dados: 127.0.0.1:5432/quelvo (usuário loja)\n"
        "Próxima consulta de promoções: 01/01/2031 10:00:00\n"
        "  31/12/2030 23:59:59  EnviarVenda  status 500  4 ms  http://127.0.0.1:40001\n"
        "Espaço livre na pasta do programa (/opt/quelvo-monitor-scanntech): 87 MB\n"
        "A enviar agora: 2 vendas, 1 cancelamento, 1 fechamento\n"
        "  Última troca com a Scanntech: 200 às 09:05 · 3 vendas aguardando · próxima consulta em 01/01 às 00:00\n";
    EXPECT_EQ(Mascara(base), Mascara(outraExecucao));
    const std::pair<const char*, const char*> desvios[] = {
        {"Próxima consulta de promoções", "Próxima consulta"},
        {"status 500", "status 200"},
        {"2 vendas", "3 vendas"},
        {"(usuário loja)", "(usuario loja)"},
        {"EnviarVenda", "EnviarFechamento"},
        {"Espaço livre na pasta do programa", "Espaço livre"},
        {"/quelvo ", "/loja "},
        {"200 às", "500 às"},
        {"3 vendas aguardando", "3 vendas e 1 fechamento aguardando"},
    };
    for (const auto& [de, para] : desvios)
        EXPECT_NE(Mascara(base), Mascara(Substitui(base, de, para))) << de << " -> " << para;
    // A line more or less, or two lines swapped, is a drift too.
    EXPECT_NE(Mascara(base), Mascara(base + "Situação: pronto para trabalhar\n"));

    const TExemplo json{"json", R"({"ok":true,"exchangeLog":[{"durationMs":35,"time":"2026-12-13 02:10:04"}],)"
                                R"("programFolder":{"freeBytes":5368709120}})",
                        true};
    EXPECT_EQ(Comparavel(json, json.Texto),
              Comparavel(json, R"({"ok":true,"exchangeLog":[{"durationMs":2,"time":"2030-01-01 00:00:00"}],)"
                               R"("programFolder":{"freeBytes":1}})"));
    for (const char* desvio :
         {R"({"ok":false,"exchangeLog":[{"durationMs":35,"time":"2026-12-13 02:10:04"}],"programFolder":{"freeBytes":1}})",
          R"({"ok":true,"exchangeLog":[{"time":"2026-12-13 02:10:04","durationMs":35}],"programFolder":{"freeBytes":1}})",
          R"({"ok":true,"exchangeLog":[{"durationMs":35,"time":"2026-12-13 02:10:04"}],"programfolder":{"freeBytes":1}})",
          R"({"ok":true,"exchangeLog":[{"durationMs":35,"time":"2026-12-13 02:10:04"}]})"})
        EXPECT_NE(Comparavel(json, json.Texto), Comparavel(json, desvio)) << desvio;
}

// The demo store (scripts/demo/sample-data.sql and its promotions) on a database of its own, the
// program in a folder of its own with its arquivo.ini, and the simulator as Scanntech, which
// refuses register 2's sales with a 500 so that the report has something still to send.
TEST(ExemplosDoReadme, SamplesAreThoseOfARealRun) {
    test::TStoreDatabase loja("leiame", "loja_leiame_");
    db::TConnection& admin = loja.Admin();
    sim::TScanntechSimulator scanntech;
    scanntech.SetPromotions("ACEPTADA", {200, Arquivo("scripts/demo/promocoes-aceptada.json")});
    scanntech.SetPromotions("RECHAZADA", {200, Arquivo("scripts/demo/promocoes-rechazada.json")});
    scanntech.AddRule({"POST", ".*/cajas/2/movimientos", {500, R"({"message": "erro interno"})"}});
    admin.ExecuteDirect(Substitui(Arquivo("scripts/demo/sample-data.sql"), ":'url'", "'" + scanntech.BaseURL() + "'"));

    test::TPrograma programa{QUELVO_MONITOR_EXE};
    test::TArquivoIni ini = test::TArquivoIni::Do(loja.Params());
    ini.Login = loja.Login();
    ini.Senha = "senha-da-loja";
    ini.Extra = "[loja]\nfusohorario=America/Sao_Paulo\n";
    ini.Grava(programa.Pasta());
    // This run's folder, database and login, written as a store's.
    const auto comoNaLoja = [&](std::string texto) {
        texto = Substitui(texto, programa.Pasta().string(), kPastaLoja);
        texto = Substitui(texto, loja.Params().Database, "quelvo");
        return Substitui(texto, loja.Login(), "loja");
    };

    std::vector<TExemplo> exemplos;
    const test::TResultado ajuda = programa.Executa({"--help"});
    ASSERT_EQ(ajuda.Status, 0) << ajuda.Erros;
    exemplos.push_back({"ajuda", "$ QuelvoMonitorScanntech --help\n" + ajuda.Saida});

    const test::TResultado tick = programa.Executa({"--headless", "--once"});
    ASSERT_EQ(tick.Status, 0) << tick.Saida << tick.Erros;

    const test::TResultado status = programa.Executa({"--status"});
    ASSERT_EQ(status.Status, 0) << status.Saida << status.Erros;
    EXPECT_EQ(status.Erros, "");
    exemplos.push_back({"status", "$ QuelvoMonitorScanntech --status\n" + comoNaLoja(status.Saida)});

    const test::TResultado json = programa.Executa({"--status", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Saida << json.Erros;
    // One object on one line, as machines read it.
    ASSERT_FALSE(json.Saida.empty());
    EXPECT_EQ(json.Saida.find('\n'), json.Saida.size() - 1) << json.Saida;
    exemplos.push_back({"status-json", comoNaLoja(json.Saida), true});

    // One entry of the file log: the store's login may no longer change config_scanntech, so the
    // promotions step fails when it writes the next query time.
    const std::size_t logAntes = programa.TemLog() ? programa.Log().size() : 0;
    admin.ExecuteDirect("update config_scanntech set dataproximaconsultapromocao = null; revoke update on "
                        "config_scanntech from " + loja.Login());
    const test::TResultado falha = programa.Executa({"--headless", "--once"});
    ASSERT_EQ(falha.Status, 0) << falha.Saida << falha.Erros;
    const std::string log = programa.Log().substr(logAntes);
    const std::string regua(70, '-');
    const std::size_t funcao = log.find("Função      : ConsultaPromocoes\r\n");
    ASSERT_NE(funcao, std::string::npos) << log;
    const std::size_t inicio = log.rfind(regua + "\r\n", funcao);
    const std::size_t fim = log.find("\r\n" + regua + "\r\n", funcao);
    ASSERT_TRUE(inicio != std::string::npos && fim != std::string::npos) << log;
    const std::string entrada = log.substr(inicio, fim + 2 + regua.size() + 2 - inicio);
    // The file's lines end in CR LF; the README shows them without the CR and says so.
    EXPECT_EQ(Substitui(entrada, "\r\n", "").find('\n'), std::string::npos) << entrada;
    exemplos.push_back({"log", comoNaLoja(Substitui(entrada, "\r\n", "\n"))});

    ConfereLeiame(exemplos);
}

}  // namespace
}  // namespace quelvo
