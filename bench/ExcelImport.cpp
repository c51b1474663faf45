// Reading a 10,000-row x 10-column .xlsx into entities, in rows per second, against openpyxl's
// read-only mode on the same file when python3-openpyxl is present (the spreadsheet reader most
// scripts around the suite use). The workbook is written here with shared strings, as
// spreadsheet programs write it.

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "orm/qvRTTI.h"
#include "platform/xlsx/qvExcelReader.h"

namespace quelvo {
namespace {

constexpr int kLinhas = 10000;

class TProdutoImportado : public orm::TqvEntidade {
public:
    int32_t Codigo = 0;
    std::string Nome;
    double Preco = 0;
    TDate Cadastro;
    TDateTime Alteracao;
    bool Ativo = false;
    std::string Referencia;
    std::string Ean;
    double Quantidade = 0;
    std::string Observacao;

    static const orm::TEntityInfo& Info() {
        using namespace orm;
        static const TEntityInfo info = TEntityInfo::Of<TProdutoImportado>(
            "TProdutoImportado", {Tabela("produto", "produto", "")},
            {
                Prop("Codigo", &TProdutoImportado::Codigo, Campo("codigo"), PKPg()),
                Prop("Nome", &TProdutoImportado::Nome, Campo("nome")),
                Prop("Preco", &TProdutoImportado::Preco, Campo("preco")),
                Prop("Cadastro", &TProdutoImportado::Cadastro, Campo("cadastro")),
                Prop("Alteracao", &TProdutoImportado::Alteracao, Campo("alteracao")),
                Prop("Ativo", &TProdutoImportado::Ativo, Campo("ativo")),
                Prop("Referencia", &TProdutoImportado::Referencia, Campo("referencia")),
                Prop("Ean", &TProdutoImportado::Ean, Campo("ean")),
                Prop("Quantidade", &TProdutoImportado::Quantidade, Campo("quantidade")),
                Prop("Observacao", &TProdutoImportado::Observacao, Campo("observacao")),
            });
        return info;
    }
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

const std::map<std::string, std::string> kMapa = {
    {"codigo", "Código"},         {"nome", "Nome"},
    {"preco", "Preço"},           {"cadastro", "Cadastro"},
    {"alteracao", "Alteração"},   {"ativo", "Ativo"},
    {"referencia", "Referência"}, {"ean", "EAN"},
    {"quantidade", "Quantidade"}, {"observacao", "Observação"},
};

std::string Escapa(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// Writes the workbook: one sheet of kLinhas records under a header row.
void EscrevePlanilha(const std::string& path) {
    std::vector<std::string> strings;
    std::map<std::string, int> index;
    auto shared = [&](const std::string& s) {
        auto [it, novo] = index.emplace(s, static_cast<int>(strings.size()));
        if (novo) strings.push_back(s);
        return std::to_string(it->second);
    };
    std::string sheet =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:J)" +
        std::to_string(kLinhas + 1) + R"("/><sheetData>)";
    const char* headers[] = {"Código", "Nome",       "Preço", "Cadastro",   "Alteração",
                             "Ativo",  "Referência", "EAN",   "Quantidade", "Observação"};
    sheet += R"(<row r="1">)";
    for (int c = 0; c < 10; ++c)
        sheet +=
            std::string(R"(<c r=")") + char('A' + c) + R"(1" t="s"><v>)" + shared(headers[c]) + "</v></c>";
    sheet += "</row>";
    for (int r = 2; r <= kLinhas + 1; ++r) {
        const std::string n = std::to_string(r);
        const int i = r - 1;
        char preco[32], alteracao[32];
        std::snprintf(preco, sizeof preco, "%.2f", 1 + (i % 997) * 0.37);
        std::snprintf(alteracao, sizeof alteracao, "%.8f", 45000 + i % 700 + (i % 86400) / 86400.0);
        sheet += R"(<row r=")" + n + R"(">)";
        sheet += R"(<c r="A)" + n + R"("><v>)" + std::to_string(i) + "</v></c>";
        sheet +=
            R"(<c r="B)" + n + R"(" t="s"><v>)" + shared("Produto número " + std::to_string(i)) + "</v></c>";
        sheet += R"(<c r="C)" + n + R"("><v>)" + preco + "</v></c>";
        sheet += R"(<c r="D)" + n + R"(" s="1"><v>)" + std::to_string(45000 + i % 700) + "</v></c>";
        sheet += R"(<c r="E)" + n + R"(" s="2"><v>)" + alteracao + "</v></c>";
        sheet += R"(<c r="F)" + n + R"(" t="b"><v>)" + std::to_string(i % 2) + "</v></c>";
        sheet += R"(<c r="G)" + n + R"(" t="s"><v>)" + shared("REF-" + std::to_string(i % 50)) + "</v></c>";
        sheet +=
            R"(<c r="H)" + n + R"(" t="s"><v>)" + shared("0000" + std::to_string(789000 + i)) + "</v></c>";
        sheet += R"(<c r="I)" + n + R"("><v>)" + std::to_string(i % 40) + "</v></c>";
        sheet +=
            R"(<c r="J)" + n + R"(" t="s"><v>)" + shared(i % 3 ? "sem observação" : "conferir") + "</v></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    std::string sst = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")" +
                      std::to_string(strings.size()) + R"(" uniqueCount=")" + std::to_string(strings.size()) +
                      R"(">)";
    for (const std::string& s : strings) sst += "<si><t>" + Escapa(s) + "</t></si>";
    sst += "</sst>";

    const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships")";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType=")" +
             ct +
             R"(sheet.main+xml"/>)"
             R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" +
             ct +
             R"(worksheet+xml"/>)"
             R"(<Override PartName="/xl/sharedStrings.xml" ContentType=")" +
             ct +
             R"(sharedStrings+xml"/>)"
             R"(<Override PartName="/xl/styles.xml" ContentType=")" +
             ct + R"(styles+xml"/></Types>)"},
        {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships )" + ns +
                            R"(><Relationship Id="rId1" Type=")" + rel +
                            R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
         R"(<sheet name="Dados" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships )" + ns +
             R"(><Relationship Id="rId1" Type=")" + rel +
             R"(worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" + rel +
             R"(sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type=")" + rel +
             R"(styles" Target="styles.xml"/></Relationships>)"},
        {"xl/styles.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy hh:mm:ss"/></numFmts>)"
         R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
         R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
         R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
         R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
         R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
         R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
         R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"
         R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", sst},
    };
    int erro = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, data] : parts) {
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error(zip_strerror(z));
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot write " + path);
}

std::string Arquivo;

void ExcelToEntityList(benchmark::State& state) {
    orm::TqvRTTI<TProdutoImportado> rtti(true);
    std::size_t linhas = 0;
    for (auto _ : state) {
        TqvExcelReader excel(Arquivo);
        std::vector<std::unique_ptr<TProdutoImportado>> lista;
        rtti.ExcelToEntityList(excel, kMapa, lista);
        linhas = lista.size();
        if (linhas != kLinhas || lista.back()->Codigo != kLinhas) state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(lista.data());
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(linhas) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ExcelToEntityList)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

struct TTempos {
    double Cpu = -1;  // seconds of processor time
    double Real = -1;
};

// openpyxl's read-only mode over the same file, each row made a record keyed by header like the
// entities above; the best of three runs. Negative when openpyxl is not there.
TTempos Openpyxl() {
    const char* script =
        "import sys, time\n"
        "import openpyxl\n"
        "cpu = real = None\n"
        "for _ in range(3):\n"
        "    c, t = time.process_time(), time.perf_counter()\n"
        "    wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "    rows = wb.worksheets[0].iter_rows(values_only=True)\n"
        "    header = [str(h).strip().upper() for h in next(rows)]\n"
        "    records = [dict(zip(header, r)) for r in rows]\n"
        "    wb.close()\n"
        "    c, t = time.process_time() - c, time.perf_counter() - t\n"
        "    cpu = c if cpu is None else min(cpu, c)\n"
        "    real = t if real is None else min(real, t)\n"
        "assert len(records) == int(sys.argv[2])\n"
        "print(cpu, real)\n";
    const std::string arquivoScript = std::filesystem::temp_directory_path() / "quelvo_bench_openpyxl.py";
    std::FILE* f = std::fopen(arquivoScript.c_str(), "w");
    if (!f) return {};
    std::fputs(script, f);
    std::fclose(f);
    // Debian's python3-openpyxl lives with the system interpreter, which another python3 on the
    // PATH may not see.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string comando = std::string(python) + " " + arquivoScript + " " + Arquivo + " " +
                                    std::to_string(kLinhas) + " 2>/dev/null";
        std::FILE* p = popen(comando.c_str(), "r");
        if (!p) continue;
        TTempos t;
        if (std::fscanf(p, "%lf %lf", &t.Cpu, &t.Real) != 2) t = {};
        if (pclose(p) == 0 && t.Cpu > 0 && t.Real > 0) return t;
    }
    return {};
}

}  // namespace
}  // namespace quelvo

int main(int argc, char** argv) {
    quelvo::bench::InitializeInterleaved(argc, argv);
    const auto pasta = std::filesystem::temp_directory_path() / "quelvo_bench_excel";
    std::filesystem::create_directories(pasta);
    quelvo::Arquivo = (pasta / "produtos_10000x10.xlsx").string();
    quelvo::EscrevePlanilha(quelvo::Arquivo);

    quelvo::bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Processor time is the fair measure on a shared machine; wall time is shown beside it.
    const double cpu = reporter.Counters.count("rows_per_s") ? reporter.Counters["rows_per_s"] : 0;
    const double msReal =
        reporter.Medians.count("ExcelToEntityList") ? reporter.Medians["ExcelToEntityList"] : 0;
    const double real = msReal > 0 ? quelvo::kLinhas / (msReal / 1000) : 0;
    std::printf(
        "\nExcelToEntityList, %d rows x 10 columns (median): %.0f rows/s processor time, %.0f rows/s wall\n",
        quelvo::kLinhas, cpu, real);
    const quelvo::TTempos python = quelvo::Openpyxl();
    if (python.Cpu > 0) {
        const double pyCpu = quelvo::kLinhas / python.Cpu, pyReal = quelvo::kLinhas / python.Real;
        std::printf(
            "openpyxl read-only, same file (best of 3):   %.0f rows/s processor time, %.0f rows/s wall\n",
            pyCpu, pyReal);
        std::printf("reader / openpyxl: %.1fx processor time, %.1fx wall (target >= 5x)\n", cpu / pyCpu,
                    real / pyReal);
    } else {
        std::printf("openpyxl not available: no comparison (install python3-openpyxl)\n");
    }
    std::filesystem::remove_all(pasta);
    benchmark::Shutdown();
    return 0;
}
