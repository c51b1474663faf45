#include "platform/xlsx/qvExcelReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/sys/Zip.h"

namespace quelvo {
namespace {

// The limits of the format; references beyond them come only from damaged files.
constexpr int kMaxLinhas = 1048576;
constexpr int kMaxColunas = 16384;
// No part of a real workbook comes near this; a damaged or hostile archive must not fill memory.
constexpr std::size_t kMaxParte = std::size_t{512} << 20;
// Days between the 1904 date system's day 0 and the 1900 system's.
constexpr double kDias1904 = 1462;

// The zip container, read from bytes that outlive it.
class TPacote {
public:
    TPacote(std::string_view bytes, const std::string& nome) : FNome(nome), FZip(Abre(bytes, nome)) {}

    // The bytes of an entry; none when the archive has no such entry.
    std::optional<std::string> Le(const std::string& entrada) const {
        try {
            return FZip.Read(entrada, kMaxParte);
        } catch (const EZipError& e) {
            throw Exception("\"" + FNome + "\": " + e.what());
        }
    }

private:
    static TZipArchive Abre(std::string_view bytes, const std::string& nome) {
        try {
            return TZipArchive(bytes);
        } catch (const EZipError& e) {
            throw Exception("\"" + nome + "\" is not an .xlsx workbook: not a zip archive (" + e.what() +
                            ")");
        }
    }

    std::string FNome;
    TZipArchive FZip;
};

// Element and attribute names compare without their namespace prefix: writers differ in prefixes.
std::string_view Local(const char* nome) {
    const std::string_view n(nome);
    const auto dois = n.find(':');
    return dois == std::string_view::npos ? n : n.substr(dois + 1);
}

pugi::xml_node Filho(pugi::xml_node no, std::string_view local) {
    for (pugi::xml_node c = no.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
    return {};
}

pugi::xml_attribute Atributo(pugi::xml_node no, std::string_view local) {
    for (pugi::xml_attribute a = no.first_attribute(); a; a = a.next_attribute())
        if (Local(a.name()) == local) return a;
    return {};
}

// Parses a part in place; `texto` must outlive the document.
void Analisa(pugi::xml_document& doc, std::string& texto, const std::string& parte, const std::string& nome) {
    const pugi::xml_parse_result r = doc.load_buffer_inplace(
        texto.data(), texto.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) throw Exception("\"" + nome + "\": malformed " + parte + " (" + r.description() + ")");
}

std::string PastaDe(std::string_view parte) {
    const auto barra = parte.rfind('/');
    return barra == std::string_view::npos ? std::string() : std::string(parte.substr(0, barra + 1));
}

// A relationship target, relative to the folder of the part naming it unless it starts with "/".
std::string Resolve(std::string_view pasta, std::string_view alvo) {
    const std::string caminho =
        alvo.starts_with('/') ? std::string(alvo.substr(1)) : std::string(pasta) + std::string(alvo);
    std::vector<std::string_view> partes;
    std::string_view resto(caminho);
    while (!resto.empty()) {
        const auto barra = resto.find('/');
        const std::string_view parte = resto.substr(0, barra);
        resto = barra == std::string_view::npos ? std::string_view() : resto.substr(barra + 1);
        if (parte.empty() || parte == ".") continue;
        if (parte == "..") {
            if (!partes.empty()) partes.pop_back();
            continue;
        }
        partes.push_back(parte);
    }
    std::string resultado;
    for (const std::string_view p : partes) {
        if (!resultado.empty()) resultado += '/';
        resultado += p;
    }
    return resultado;
}

struct TRelacao {
    std::string Tipo;
    std::string Alvo;
};

// The relationships of a part, by id, their targets resolved; empty when the part has none.
std::unordered_map<std::string, TRelacao> Relacoes(const TPacote& pacote, const std::string& parte,
                                                   const std::string& nome) {
    std::unordered_map<std::string, TRelacao> relacoes;
    const std::string pasta = PastaDe(parte);
    const std::string arquivo = pasta + "_rels/" + parte.substr(pasta.size()) + ".rels";
    std::optional<std::string> texto = pacote.Le(arquivo);
    if (!texto) return relacoes;
    pugi::xml_document doc;
    Analisa(doc, *texto, arquivo, nome);
    for (pugi::xml_node r : Filho(doc, "Relationships").children()) {
        if (Local(r.name()) != "Relationship" ||
            std::string_view(r.attribute("TargetMode").value()) == "External")
            continue;
        relacoes.emplace(r.attribute("Id").value(), TRelacao{r.attribute("Type").value(),
                                                             Resolve(pasta, r.attribute("Target").value())});
    }
    return relacoes;
}

const TRelacao* RelacaoDoTipo(const std::unordered_map<std::string, TRelacao>& relacoes,
                              std::string_view sufixo) {
    for (const auto& [id, r] : relacoes)
        if (r.Tipo.ends_with(sufixo)) return &r;
    return nullptr;
}

// "_x000D_" and the like stand for characters XML cannot carry.
void DecodificaEscapes(std::string& texto) {
    if (texto.find("_x") == std::string::npos) return;
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        unsigned codigo = 0;
        if (texto.compare(i, 2, "_x") == 0 && i + 7 <= texto.size() && texto[i + 6] == '_') {
            const char* inicio = texto.data() + i + 2;
            const auto [fim, erro] = std::from_chars(inicio, inicio + 4, codigo, 16);
            if (erro == std::errc() && fim == inicio + 4) {
                AppendUtf8(saida, codigo);
                i += 7;
                continue;
            }
        }
        saida += texto[i++];
    }
    texto = std::move(saida);
}

// The text of a string item: its own <t>, or the <t> of each rich-text run (phonetic hints left out).
std::string TextoDe(pugi::xml_node item) {
    std::string texto;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        const std::string_view nome = Local(c.name());
        if (nome == "t") {
            texto += c.child_value();
        } else if (nome == "r") {
            if (pugi::xml_node t = Filho(c, "t")) texto += t.child_value();
        }
    }
    DecodificaEscapes(texto);
    return texto;
}

// Built-in number formats that show dates or times (the CJK ranges included).
bool FormatoInternoDeData(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

template <class N>
bool Numero(std::string_view texto, N& valor) {
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return erro == std::errc() && fim == texto.data() + texto.size();
}

// "BC12" -> column 55, row 12; false for anything else.
bool Referencia(std::string_view ref, int& coluna, int& linha) {
    std::size_t i = 0;
    coluna = 0;
    while (i < ref.size() && i < 4 &&
           ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        coluna = coluna * 26 + ((ref[i] | 0x20) - 'a' + 1);
        ++i;
    }
    if (i == 0) return false;
    std::string_view digitos = ref.substr(i);
    if (digitos.starts_with('$')) digitos.remove_prefix(1);
    return coluna <= kMaxColunas && digitos.size() <= 7 && Numero(digitos, linha) && linha >= 1 &&
           linha <= kMaxLinhas;
}

// A date serial of the workbook as a date-time, to the millisecond; none when out of range.
std::optional<TDateTime> DataDoSerial(double serial, bool data1904) {
    if (data1904) serial += kDias1904;
    // Years 100 to 9999, as date-times reach.
    if (!std::isfinite(serial) || serial < -657434 || serial > 2958466) return std::nullopt;
    return TDateTime(std::round(serial * 86400000.0) / 86400000.0);
}

std::string LeArquivo(const std::string& nome) {
    std::ifstream entrada(nome, std::ios::binary);
    if (!entrada) throw Exception("Cannot open spreadsheet \"" + nome + "\": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << entrada.rdbuf();
    if (entrada.bad()) throw Exception("Cannot read spreadsheet \"" + nome + "\"");
    return bytes.str();
}

}  // namespace

bool FormatoDeData(std::string_view ACodigo) {
    for (std::size_t i = 0; i < ACodigo.size(); ++i) {
        const char c = ACodigo[i];
        switch (c) {
            case '"': {
                const auto fim = ACodigo.find('"', i + 1);
                if (fim == std::string_view::npos) return false;
                i = fim;
                break;
            }
            case '\\':
            case '_':
            case '*':
                ++i;  // the next character is shown, padded or repeated, never a code
                break;
            case '[': {
                const auto fim = ACodigo.find(']', i + 1);
                if (fim == std::string_view::npos) return false;
                // Elapsed time ([h], [mm], [ss]) is a time; colours, conditions and locales are not.
                const std::string conteudo = LowerCaseAscii(ACodigo.substr(i + 1, fim - i - 1));
                if (!conteudo.empty() && conteudo.find_first_not_of(conteudo[0]) == std::string::npos &&
                    (conteudo[0] == 'h' || conteudo[0] == 'm' || conteudo[0] == 's'))
                    return true;
                i = fim;
                break;
            }
            case ';':
                return false;  // the first section decides
            default:
                switch (c | 0x20) {
                    case 'd':
                    case 'm':
                    case 'y':
                    case 'h':
                    case 's':
                        return true;
                    default:
                        break;
                }
        }
    }
    return false;
}

// The cells of the worksheet that hold something, in row and column order.
struct TqvExcelReader::TPlanilha {
    struct TCelula {
        int Linha;
        int Coluna;  // 1-based
        TValue Valor;
    };
    std::vector<TCelula> Celulas;
    // Each row that has cells, with the index of its first cell.
    std::vector<std::pair<int, std::size_t>> Linhas;
    mutable std::size_t LinhaAtual = 0;  // index into Linhas of the last row looked up

    const TValue* Valor(int linha, int coluna) const {
        if (Linhas.empty()) return nullptr;
        if (LinhaAtual >= Linhas.size() || Linhas[LinhaAtual].first != linha) {
            if (LinhaAtual + 1 < Linhas.size() && Linhas[LinhaAtual + 1].first == linha) {
                ++LinhaAtual;
            } else {
                const auto it = std::lower_bound(Linhas.begin(), Linhas.end(), linha,
                                                 [](const auto& l, int n) { return l.first < n; });
                if (it == Linhas.end() || it->first != linha) return nullptr;
                LinhaAtual = static_cast<std::size_t>(it - Linhas.begin());
            }
        }
        const std::size_t inicio = Linhas[LinhaAtual].second;
        const std::size_t fim =
            LinhaAtual + 1 < Linhas.size() ? Linhas[LinhaAtual + 1].second : Celulas.size();
        // Rows are usually dense: the column's own slot is the first guess.
        const std::size_t palpite = inicio + static_cast<std::size_t>(coluna - 1);
        if (palpite < fim && Celulas[palpite].Coluna == coluna) return &Celulas[palpite].Valor;
        const auto it = std::lower_bound(Celulas.begin() + static_cast<std::ptrdiff_t>(inicio),
                                         Celulas.begin() + static_cast<std::ptrdiff_t>(fim), coluna,
                                         [](const TCelula& c, int n) { return c.Coluna < n; });
        if (it == Celulas.begin() + static_cast<std::ptrdiff_t>(fim) || it->Coluna != coluna) return nullptr;
        return &it->Valor;
    }
};

std::string TqvExcelField::AsString() const {
    return IsNull() ? std::string() : FValue.ToString();
}

int32_t TqvExcelField::AsInteger() const {
    const std::string texto = Trim(AsString());
    int32_t valor = 0;
    std::string_view digitos(texto);
    if (digitos.starts_with('+')) digitos.remove_prefix(1);
    return Numero(digitos, valor) ? valor : 0;
}

double TqvExcelField::AsFloat() const {
    std::string texto = AsString();
    // Typed on a store's machine, "12,5" is twelve and a half; with a point present the comma
    // could only group thousands, and such text stays unread.
    if (FValue.Kind() == TValueKind::String && texto.find('.') == std::string::npos) {
        const auto virgula = texto.find(',');
        if (virgula != std::string::npos && texto.find(',', virgula + 1) == std::string::npos)
            texto[virgula] = '.';
    }
    try {
        return TValue(texto).ToDouble();
    } catch (const EConvertError&) {
        return 0;
    }
}

bool TqvExcelField::AsBoolean() const {
    const std::string texto = LowerCaseAscii(AsString());
    return texto == "true" || texto == "yes" || texto == "1";
}

TDateTime TqvExcelField::AsDateTime() const {
    return FValue.Kind() == TValueKind::DateTime ? FValue.As<TDateTime>() : TDateTime(0);
}

std::string TqvExcelReader::NormalizaCabecalho(std::string_view AName) {
    return UpperCaseAscii(Trim(AName));
}

TqvExcelReader::TqvExcelReader(const std::string& AFileName)
    : TqvExcelReader(LeArquivo(AFileName), AFileName) {}

std::unique_ptr<TqvExcelReader> TqvExcelReader::FromBytes(std::string_view AConteudo,
                                                          const std::string& ANome) {
    return std::unique_ptr<TqvExcelReader>(new TqvExcelReader(AConteudo, ANome));
}

TqvExcelReader::~TqvExcelReader() = default;

TqvExcelReader::TqvExcelReader(std::string_view AConteudo, const std::string& ANome)
    : FPlanilha(std::make_unique<TPlanilha>()) {
    const TPacote pacote(AConteudo, ANome);

    std::string caminhoLivro = "xl/workbook.xml";
    const auto relacoesDoPacote = Relacoes(pacote, "", ANome);
    if (const TRelacao* r = RelacaoDoTipo(relacoesDoPacote, "/officeDocument")) caminhoLivro = r->Alvo;
    std::optional<std::string> livroTexto = pacote.Le(caminhoLivro);
    if (!livroTexto) throw Exception("\"" + ANome + "\" is not an .xlsx workbook: it holds no workbook");
    pugi::xml_document livro;
    Analisa(livro, *livroTexto, caminhoLivro, ANome);
    const pugi::xml_node raiz = Filho(livro, "workbook");
    const std::string_view sistema1904 = Atributo(Filho(raiz, "workbookPr"), "date1904").value();
    const bool data1904 = sistema1904 == "1" || sistema1904 == "true";
    // The first worksheet in workbook order, whichever tab was active when it was saved. Chart
    // and dialog sheets are tabs too, but hold no cells: only the relationship tells them apart.
    const auto relacoes = Relacoes(pacote, caminhoLivro, ANome);
    auto relacaoFolha = relacoes.end();
    for (pugi::xml_node folha : Filho(raiz, "sheets").children()) {
        if (Local(folha.name()) != "sheet") continue;
        const auto r = relacoes.find(Atributo(folha, "id").value());
        if (r != relacoes.end() && r->second.Tipo.ends_with("/worksheet")) {
            relacaoFolha = r;
            break;
        }
    }
    if (relacaoFolha == relacoes.end()) throw Exception("\"" + ANome + "\": the workbook has no worksheet");
    std::optional<std::string> folhaTexto = pacote.Le(relacaoFolha->second.Alvo);
    if (!folhaTexto) throw Exception("\"" + ANome + "\": the first worksheet is missing from the workbook");

    std::vector<std::string> compartilhados;
    if (const TRelacao* r = RelacaoDoTipo(relacoes, "/sharedStrings")) {
        if (std::optional<std::string> texto = pacote.Le(r->Alvo)) {
            pugi::xml_document doc;
            Analisa(doc, *texto, r->Alvo, ANome);
            for (pugi::xml_node si = Filho(doc, "sst").first_child(); si; si = si.next_sibling())
                if (Local(si.name()) == "si") compartilhados.push_back(TextoDe(si));
        }
    }

    // Per cell style: whether its number format shows a date.
    std::vector<bool> estiloData;
    if (const TRelacao* r = RelacaoDoTipo(relacoes, "/styles")) {
        if (std::optional<std::string> texto = pacote.Le(r->Alvo)) {
            pugi::xml_document doc;
            Analisa(doc, *texto, r->Alvo, ANome);
            const pugi::xml_node estilos = Filho(doc, "styleSheet");
            std::unordered_map<int, bool> proprios;
            for (pugi::xml_node f : Filho(estilos, "numFmts").children())
                if (Local(f.name()) == "numFmt")
                    proprios[f.attribute("numFmtId").as_int(-1)] =
                        FormatoDeData(f.attribute("formatCode").value());
            for (pugi::xml_node xf : Filho(estilos, "cellXfs").children()) {
                if (Local(xf.name()) != "xf") continue;
                const int id = xf.attribute("numFmtId").as_int(0);
                const auto proprio = proprios.find(id);
                estiloData.push_back(proprio != proprios.end() ? proprio->second : FormatoInternoDeData(id));
            }
        }
    }

    pugi::xml_document doc;
    Analisa(doc, *folhaTexto, relacaoFolha->second.Alvo, ANome);
    const pugi::xml_node planilha = Filho(doc, "worksheet");

    int ultimaLinha = 0, ultimaColuna = 0;
    const std::string_view dimensao = Atributo(Filho(planilha, "dimension"), "ref").value();
    if (!dimensao.empty()) {
        const auto dois = dimensao.find(':');
        int coluna, linha;
        if (Referencia(dois == std::string_view::npos ? dimensao : dimensao.substr(dois + 1), coluna,
                       linha)) {
            ultimaLinha = linha;
            ultimaColuna = coluna;
        }
    }

    auto& celulas = FPlanilha->Celulas;
    int linha = 0;
    for (pugi::xml_node row = Filho(planilha, "sheetData").first_child(); row; row = row.next_sibling()) {
        if (Local(row.name()) != "row") continue;
        int numero = 0;
        const std::string_view r = row.attribute("r").value();
        if (r.empty()) {
            numero = linha + 1;
        } else if (!Numero(r, numero)) {
            continue;
        }
        if (numero < 1 || numero > kMaxLinhas) continue;
        linha = numero;
        int coluna = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (Local(c.name()) != "c") continue;
            const std::string_view ref = c.attribute("r").value();
            int linhaRef;
            if (ref.empty()) {
                ++coluna;
            } else if (!Referencia(ref, coluna, linhaRef)) {
                continue;
            }
            if (coluna < 1 || coluna > kMaxColunas) continue;
            ultimaLinha = std::max(ultimaLinha, linha);
            ultimaColuna = std::max(ultimaColuna, coluna);

            const std::string_view tipo = c.attribute("t").value();
            const pugi::xml_node v = Filho(c, "v");
            const std::string_view valor = v.child_value();
            TValue celula;
            if (tipo == "inlineStr") {
                if (const pugi::xml_node is = Filho(c, "is")) celula = TValue(TextoDe(is));
            } else if (!v) {
                // a formula without a cached result, or a cell with a style only
            } else if (tipo == "s") {
                std::size_t indice;
                if (Numero(valor, indice) && indice < compartilhados.size())
                    celula = TValue(compartilhados[indice]);
            } else if (tipo == "b") {
                celula = TValue(valor == "1" || valor == "true");
            } else if (tipo == "str" || tipo == "e") {
                std::string texto(valor);
                DecodificaEscapes(texto);
                celula = TValue(std::move(texto));
            } else if (tipo == "d") {
                const TDateTime data = ParseDataTexto(valor);
                celula = data.Value != 0 ? TValue(data) : TValue(std::string(valor));
            } else {
                double numero = 0;
                if (!Numero(valor, numero)) {
                    celula = TValue(std::string(valor));
                } else {
                    const std::size_t estilo = c.attribute("s").as_uint(0);
                    std::optional<TDateTime> data;
                    if (estilo < estiloData.size() && estiloData[estilo])
                        data = DataDoSerial(numero, data1904);
                    celula = data ? TValue(*data) : TValue(numero);
                }
            }
            if (!celula.IsEmpty()) celulas.push_back({linha, coluna, std::move(celula)});
        }
    }
    // Writers put rows and cells in order; a damaged file may not.
    const auto antes = [](const TPlanilha::TCelula& a, const TPlanilha::TCelula& b) {
        return a.Linha != b.Linha ? a.Linha < b.Linha : a.Coluna < b.Coluna;
    };
    if (!std::is_sorted(celulas.begin(), celulas.end(), antes))
        std::stable_sort(celulas.begin(), celulas.end(), antes);
    for (std::size_t i = 0; i < celulas.size(); ++i)
        if (i == 0 || celulas[i].Linha != celulas[i - 1].Linha)
            FPlanilha->Linhas.emplace_back(celulas[i].Linha, i);

    FRowCount = ultimaLinha;
    FColCount = ultimaColuna;
    FHeader.reserve(static_cast<std::size_t>(FColCount));
    for (int coluna = 1; coluna <= FColCount; ++coluna) {
        const TValue* celula = FPlanilha->Valor(1, coluna);
        FHeader.push_back(NormalizaCabecalho(celula ? celula->ToString() : std::string()));
    }
    FCurrentRow = 2;
}

int TqvExcelReader::Coluna(std::string_view AName) const {
    const std::string nome = NormalizaCabecalho(AName);
    const auto it = std::find(FHeader.begin(), FHeader.end(), nome);
    return it == FHeader.end() ? -1 : static_cast<int>(it - FHeader.begin());
}

const TValue& TqvExcelReader::Celula(int AColuna) const {
    static const TValue vazio;
    if (AColuna < 0 || AColuna >= FColCount) return vazio;
    const TValue* valor = FPlanilha->Valor(FCurrentRow, AColuna + 1);
    return valor ? *valor : vazio;
}

TqvExcelField* TqvExcelReader::FieldByName(std::string_view AName) {
    FLastField.reset();
    const int coluna = Coluna(AName);
    if (coluna < 0) return nullptr;
    FLastField = std::make_unique<TqvExcelField>(Celula(coluna));
    return FLastField.get();
}

}  // namespace quelvo
