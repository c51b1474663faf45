/*
 * Checks reading of .xlsx workbooks and the loading of their rows into entities. A reader is
 * opened on a prepared file or on one zipped together here, then walked with First, Next and Eof
 * while FieldByName gives the cells of the current row. The same reader, with a map from property
 * to header, is handed to TqvRTTI, which fills one entity or a whole list. The last tests need no
 * workbook and check the conversion of single cell values and the telling of date formats
 * directly.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "orm/qvRTTI.h"
#include "platform/Exception.h"
#include "platform/xlsx/qvExcelReader.h"

namespace quelvo::orm {
namespace {

// The folder of the prepared workbooks comes from a macro that the build has to define; without it
// this file does not compile.
const std::string kPasta = QUELVO_XLSX_DIR;

// Entity the rows are loaded into. Its starting values, -1 and "inicial", differ from the 0 and ""
// that an empty cell can give, so a test can tell a property that was set from one that was left
// alone.
class TProdutoPlanilha : public TqvEntidade {
public:
    int32_t Codigo = -1;
    std::string Nome = "inicial";
    double Preco = -1;
    TDate Cadastro;
    TDateTime Alteracao;
    bool Ativo = false;
    std::string Referencia;
    std::string Ean;
    // Mapped to a header the sheets lack, so it must still be without a value after loading.
    Nullable<int32_t> Estoque;

    static const TEntityInfo& Info() {
        // Built once, on the first call, and shared by every instance through EntityInfo().
        static const TEntityInfo info = TEntityInfo::Of<TProdutoPlanilha>(
            "TProdutoPlanilha", {Tabela("produto", "produto", "")},
            {
                Prop("Codigo", &TProdutoPlanilha::Codigo, Campo("codigo"), PKPg()),
                Prop("Nome", &TProdutoPlanilha::Nome, Campo("nome")),
                Prop("Preco", &TProdutoPlanilha::Preco, Campo("preco")),
                Prop("Cadastro", &TProdutoPlanilha::Cadastro, Campo("cadastro")),
                Prop("Alteracao", &TProdutoPlanilha::Alteracao, Campo("alteracao")),
                Prop("Ativo", &TProdutoPlanilha::Ativo, Campo("ativo")),
                Prop("Referencia", &TProdutoPlanilha::Referencia, Campo("referencia")),
                Prop("Ean", &TProdutoPlanilha::Ean, Campo("ean")),
                Prop("Estoque", &TProdutoPlanilha::Estoque, Campo("estoque")),
            });
        return info;
    }
    const TEntityInfo& EntityInfo() const override { return Info(); }
};

// The key names the property and the value names the column header. The headers are spelled with
// mixed case and outer blanks on purpose of matching: " Ativo " has to find ATIVO, and "preço" has
// to find PREçO.
const std::map<std::string, std::string> kMapa = {
    {"codigo", "Código"},       {"nome", "Nome"},     {"preco", "preço"},           {"cadastro", "cadastro"},
    {"alteracao", "Alteração"}, {"ativo", " Ativo "}, {"referencia", "Referência"}, {"ean", "EAN"},
    {"estoque", "Estoque"},  // no such header: left alone
    {"semcoluna", "Nome"},   // no such property
};

// Both fixtures hold the same table; openpyxl writes inline strings, xlsxwriter shared strings.
// Their second tab ("Outra") is the active one and must be ignored.
class PlanilhaTest : public ::testing::TestWithParam<const char*> {
protected:
    // GetParam() is the file name of the current instance, so each test below runs once for each
    // fixture.
    std::string Arquivo() const { return kPasta + "/" + GetParam(); }
};

TEST_P(PlanilhaTest, ReadsTheFirstWorksheetCellByCell) {
    TqvExcelReader excel(Arquivo());
    // The count takes in the header: row 1 is the header and rows 2 to 5 are data.
    EXPECT_EQ(excel.RowCount(), 5);  // row 3 is empty but inside the used range
    EXPECT_EQ(excel.ColCount(), 8);
    // Headers come back in upper case, but the bytes of accented letters are unchanged. The
    // literals are split after an escape because a hex escape takes in every hex digit that
    // follows: "\xB3D" would be read as one escape.
    EXPECT_EQ(excel.Header(), (std::vector<std::string>{"C\xC3\xB3"
                                                        "DIGO",
                                                        "NOME", "PRE\xC3\xA7O", "CADASTRO",
                                                        "ALTERA\xC3\xA7\xC3\xA3O", "ATIVO",
                                                        "REFER\xC3\xAA"
                                                        "NCIA",
                                                        "EAN"}));
    EXPECT_FALSE(excel.FieldExists("Ignorar")) << "the active second sheet was read";
    // Outer blanks and the case of plain letters do not matter in a lookup.
    EXPECT_TRUE(excel.FieldExists(" nome "));
    EXPECT_FALSE(excel.FieldExists("CÓDIGO")) << "only a to z change case";

    // First() goes to the first row below the header, not to the header itself.
    excel.First();
    ASSERT_FALSE(excel.Eof());
    // An unknown header gives a null pointer, so the result is checked before it is used.
    TqvExcelField* f = excel.FieldByName("Código");
    ASSERT_NE(f, nullptr);
    // A plain number in a cell is held as a double, even a whole one; AsInteger converts it on
    // request.
    EXPECT_EQ(f->Value().Kind(), TValueKind::Double);
    EXPECT_EQ(f->AsInteger(), 1);
    EXPECT_EQ(excel.FieldByName("NOME")->AsString(), "Caf\xC3\xA9 torrado");
    EXPECT_DOUBLE_EQ(excel.FieldByName("Preço")->AsFloat(), 12.5);
    f = excel.FieldByName("Cadastro");
    // The same stored number would be a plain double without a date format; the kind shows that
    // the cell's style was taken into account.
    EXPECT_EQ(f->Value().Kind(), TValueKind::DateTime);
    EXPECT_EQ(f->AsDateTime(), EncodeDateTime(2024, 3, 1));
    EXPECT_EQ(excel.FieldByName("Alteração")->AsDateTime(), EncodeDateTime(2024, 3, 1, 14, 30, 15));
    f = excel.FieldByName("ativo");
    EXPECT_EQ(f->Value(), TValue(true));
    EXPECT_TRUE(f->AsBoolean());
    // Text that looks like a date or a number stays text.
    f = excel.FieldByName("Referência");
    EXPECT_EQ(f->Value(), TValue("01/02/2024"));
    // Text is not parsed as a date: AsDateTime gives the zero value instead of raising.
    EXPECT_EQ(f->AsDateTime().Value, 0);
    // The leading zeros survive because the cell is text; as a number this code would become 1234.
    EXPECT_EQ(excel.FieldByName("ean")->Value(), TValue("0001234"));
    EXPECT_EQ(excel.FieldByName("Estoque"), nullptr);

    excel.Next();  // the empty row
    ASSERT_FALSE(excel.Eof());
    // A row without cells still has a field for every header. The fields are null, and null reads
    // as empty text.
    for (const std::string& header : excel.Header()) {
        EXPECT_TRUE(excel.FieldByName(header)->IsNull()) << header;
        EXPECT_EQ(excel.FieldByName(header)->AsString(), "") << header;
    }

    excel.Next();
    EXPECT_EQ(excel.FieldByName("Código")->AsInteger(), 2);
    EXPECT_EQ(excel.FieldByName("Alteração")->AsDateTime(), EncodeDateTime(2023, 12, 31, 23, 59, 59));
    EXPECT_EQ(excel.FieldByName("Ativo")->Value(), TValue(false));
    EXPECT_EQ(excel.FieldByName("EAN")->AsString(), "0000042");

    excel.Next();  // a row with its first cell only
    EXPECT_EQ(excel.FieldByName("Código")->AsInteger(), 3);
    EXPECT_TRUE(excel.FieldByName("Preço")->IsNull());
    // A missing cell reads as the zero date, the same result as for text that is no date.
    EXPECT_EQ(excel.FieldByName("Cadastro")->AsDateTime().Value, 0);
    // This steps past row 5, the fourth and last data row.
    excel.Next();
    EXPECT_TRUE(excel.Eof());
}

TEST_P(PlanilhaTest, LoadsOneEntityPerDataRow) {
    TqvExcelReader excel(Arquivo());
    TqvRTTI<TProdutoPlanilha> rtti(true);
    std::vector<std::unique_ptr<TProdutoPlanilha>> lista;
    lista.push_back(std::make_unique<TProdutoPlanilha>());  // cleared first
    rtti.ExcelToEntityList(excel, kMapa, lista);
    // Five rows less the header. The empty row gives an entity too, and the one put in beforehand
    // is gone.
    ASSERT_EQ(lista.size(), 4u);

    const TProdutoPlanilha& a = *lista[0];
    EXPECT_EQ(a.Codigo, 1);
    EXPECT_EQ(a.Nome, "Caf\xC3\xA9 torrado");
    EXPECT_DOUBLE_EQ(a.Preco, 12.5);
    EXPECT_EQ(a.Cadastro.Value, EncodeDateTime(2024, 3, 1).Value);
    EXPECT_EQ(a.Alteracao, EncodeDateTime(2024, 3, 1, 14, 30, 15));
    EXPECT_TRUE(a.Ativo);
    EXPECT_EQ(a.Referencia, "01/02/2024");
    EXPECT_EQ(a.Ean, "0001234");
    // The mapped header "Estoque" is not in the sheet, so nothing was assigned here.
    EXPECT_FALSE(a.Estoque.HasValue());

    // The empty row: integers keep their value, text becomes empty, numbers and dates 0.
    const TProdutoPlanilha& vazia = *lista[1];
    // Codigo keeps its starting -1, while Nome and Preco below lose theirs.
    EXPECT_EQ(vazia.Codigo, -1);
    EXPECT_EQ(vazia.Nome, "");
    EXPECT_EQ(vazia.Preco, 0);
    EXPECT_EQ(vazia.Alteracao.Value, 0);
    EXPECT_FALSE(vazia.Ativo);

    EXPECT_EQ(lista[2]->Codigo, 2);
    EXPECT_EQ(lista[2]->Nome,
              "A\xC3\xA7\xC3\xBA"
              "car");
    EXPECT_EQ(lista[2]->Cadastro.Value, EncodeDateTime(2023, 12, 31).Value);
    EXPECT_FALSE(lista[2]->Ativo);
    EXPECT_EQ(lista[3]->Codigo, 3);
    // This row ends after its first cell. Its missing price is treated like the empty row's and
    // replaces -1 with 0.
    EXPECT_EQ(lista[3]->Preco, 0);

    // One row at a time, through FieldByName.
    excel.First();
    // ExcelToEntity reads the row the reader stands on. From the first data row, two steps lead to
    // sheet row 4, which holds code 2.
    excel.Next();
    excel.Next();
    TProdutoPlanilha b;
    rtti.ExcelToEntity(excel, kMapa, b);
    EXPECT_EQ(b.Codigo, 2);
    EXPECT_EQ(b.Ean, "0000042");
}

INSTANTIATE_TEST_SUITE_P(Escritores, PlanilhaTest,
                         ::testing::Values("produtos_inline.xlsx", "produtos_compartilhadas.xlsx"),
                         [](const auto& info) {
                             // Test name suffix, taken from between the 9 characters of
                             // "produtos_" and the dot. For "produtos_inline.xlsx" the dot is at
                             // 15, so 6 characters from 9 give "inline". The dot must stay out
                             // because GoogleTest does not accept it in a name.
                             return std::string(info.param).substr(9, std::string(info.param).find('.') - 9);
                         });

TEST(ExcelReaderTest, MapEntriesForOnePropertyLaterWins) {
    TqvExcelReader excel(kPasta + "/produtos_compartilhadas.xlsx");
    TqvRTTI<TProdutoPlanilha> rtti(false);
    // "CODIGO" sorts before "codigo": the EAN column is set first, then Código overwrites it.
    std::vector<std::unique_ptr<TProdutoPlanilha>> lista;
    // Property names match without regard to case, so both keys mean Codigo, yet they are two
    // entries of the map. The first sets 1234 from "0001234", the second leaves 1.
    rtti.ExcelToEntityList(excel, {{"CODIGO", "EAN"}, {"codigo", "Código"}}, lista);
    ASSERT_EQ(lista.size(), 4u);
    EXPECT_EQ(lista[0]->Codigo, 1);
    // The list is reused: its old entities are replaced, not added to. Digits held as text are
    // converted for an integer property.
    rtti.ExcelToEntityList(excel, {{"codigo", "EAN"}}, lista);
    EXPECT_EQ(lista[0]->Codigo, 1234);

    try {
        // Loading is stricter than the field reader: AsBoolean would give false for such a text,
        // but setting a boolean property from it raises.
        rtti.ExcelToEntityList(excel, {{"ativo", "Nome"}}, lista);
        FAIL() << "a text that is no boolean was accepted";
    } catch (const Exception& e) {
        // Only the start of the message is compared, which names the property as declared,
        // "Ativo", and not as the map key spells it.
        EXPECT_TRUE(std::string(e.what()).starts_with("Erro no SetValue() da propriedade [Ativo]\r\n"))
            << e.what();
    }
}

TEST(ExcelReaderTest, HeaderOnlySheetHasNoRows) {
    TqvExcelReader excel(kPasta + "/so_cabecalho.xlsx");
    EXPECT_EQ(excel.ColCount(), 8);
    // With no row below the header, First() ends at Eof at once.
    excel.First();
    EXPECT_TRUE(excel.Eof());
    TqvRTTI<TProdutoPlanilha> rtti(true);
    std::vector<std::unique_ptr<TProdutoPlanilha>> lista;
    // Shows that the list is emptied even when there is no row to load.
    lista.push_back(std::make_unique<TProdutoPlanilha>());
    rtti.ExcelToEntityList(excel, kMapa, lista);
    EXPECT_TRUE(lista.empty());
}

TEST(ExcelReaderTest, FilesThatAreNoWorkbookRaiseAClearError) {
    const struct {
        const char* Arquivo;
        const char* Mensagem;
    } casos[] = {
        {"nao_existe.xlsx", "Cannot open spreadsheet"},
        {"nao_e_zip.xlsx", "not a zip archive"},
        {"sem_pasta_de_trabalho.xlsx", "holds no workbook"},
        {"so_grafico.xlsx", "the workbook has no worksheet"},
    };
    // Each file must fail in the constructor, with a message that holds both the reason and the
    // full path.
    for (const auto& c : casos) {
        const std::string arquivo = kPasta + "/" + c.Arquivo;
        try {
            TqvExcelReader excel(arquivo);
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining files are still
            // tried.
            ADD_FAILURE() << c.Arquivo << ": opened";
        } catch (const Exception& e) {
            const std::string mensagem = e.what();
            EXPECT_NE(mensagem.find(c.Mensagem), std::string::npos) << c.Arquivo << ": " << mensagem;
            EXPECT_NE(mensagem.find(arquivo), std::string::npos) << c.Arquivo << ": " << mensagem;
        }
    }
    // A cut-off download of a real workbook.
    const std::string bytes = test::ReadFile(kPasta + "/produtos_compartilhadas.xlsx");
    // Nothing, half, and all but the last byte. A zip archive ends with the record that leads to
    // its directory, so even one lost byte at the end has to be noticed.
    for (std::size_t tamanho : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_THROW(TqvExcelReader::FromBytes(bytes.substr(0, tamanho), "cortado.xlsx"), Exception)
            << tamanho;
}

// A chart moved to a tab of its own in front of the data: the data is still what is read.
TEST(ExcelReaderTest, ChartSheetInFrontOfTheDataIsPassedOver) {
    // Here a worksheet follows the chart. A workbook with a chart sheet alone raises, as the table
    // of the test before shows.
    TqvExcelReader excel(kPasta + "/grafico_primeiro.xlsx");
    EXPECT_EQ(excel.Header(), (std::vector<std::string>{"C\xC3\xB3"
                                                        "DIGO",
                                                        "PRE\xC3\xA7O"}));
    excel.First();
    ASSERT_FALSE(excel.Eof());
    EXPECT_EQ(excel.FieldByName("Código")->AsInteger(), 7);
    EXPECT_DOUBLE_EQ(excel.FieldByName("Preço")->AsFloat(), 12.5);
    excel.Next();
    EXPECT_TRUE(excel.Eof());
}

// A workbook made of the given sheet and styles, written with libzip to a temporary file;
// relationships without the package part, as some writers leave it out.
std::string Pasta(const std::string& nome, const std::string& workbookPr, const std::string& sheet,
                  const std::string& styles) {
    // Ends in a slash so that a relationship type is formed by adding "worksheet" or "styles"; the
    // namespace of the r: prefix is the same text without the slash.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The sheet is reached through rId9, not through its name or sheetId. Its target is relative
    // with a step back, "folhas/../dados.xml", and has to resolve to xl/dados.xml, while the
    // styles target starts at the root of the archive. Workbook and sheet elements carry the
    // prefix x:, the others none, so the reader cannot depend on a fixed prefix.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"xl/workbook.xml",
         "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"" +
             rel.substr(0, rel.size() - 1) + "\">" + workbookPr +
             "<x:sheets><x:sheet name=\"A\" sheetId=\"7\" r:id=\"rId9\"/></x:sheets></x:workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId9\" Type=\"" + rel +
                                           "worksheet\" Target=\"folhas/../dados.xml\"/>"
                                           "<Relationship Id=\"rId2\" Type=\"" +
                                           rel + "styles\" Target=\"/xl/estilos.xml\"/></Relationships>"},
        {"xl/dados.xml", "<x:worksheet xmlns:x=\"s\"><x:sheetData>" + sheet + "</x:sheetData></x:worksheet>"},
        {"xl/estilos.xml", "<styleSheet>" + styles + "</styleSheet>"},
    };
    const std::string path = ::testing::TempDir() + "/" + nome;
    int erro = 0;
    // An older file of the same name is emptied, so a repeated run starts from nothing.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    EXPECT_NE(z, nullptr);
    // The entries are bound by reference because libzip keeps only the pointer to each buffer and
    // reads it in zip_close. The data must live until then, which parts does and a copy made
    // inside the loop would not.
    for (const auto& [name, data] : parts)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_OVERWRITE);
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

TEST(ExcelReaderTest, CellsAsOtherWritersAndDamagedFilesStoreThem) {
    // A cell's s attribute counts into cellXfs from 0: 1 is built-in format 22, 2 is id 14 with
    // its code redefined as "0.00", and 3 is "[Red]#,##0", whose d stands inside brackets.
    const std::string styles =
        "<numFmts><numFmt numFmtId=\"14\" formatCode=\"0.00\"/><numFmt numFmtId=\"170\" "
        "formatCode=\"[Red]#,##0\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/><xf numFmtId=\"14\"/><xf "
        "numFmtId=\"170\"/></cellXfs>";
    // Rows out of order, cells without references, a row without a number, a cell beyond the
    // last column the format has, a shared string that does not exist.
    const std::string sheet =
        "<x:row r=\"3\"><x:c><x:v>45352.5</x:v></x:c><x:c s=\"1\"><x:v>45352.5</x:v></x:c>"
        "<x:c s=\"2\"><x:v>7</x:v></x:c><x:c s=\"3\"><x:v>8</x:v></x:c><x:c "
        "s=\"99\"><x:v>9</x:v></x:c></x:row>"
        "<x:row r=\"1\"><x:c "
        "t=\"inlineStr\"><x:is><x:r><x:t>N</x:t></x:r><x:r><x:t>um</x:t></x:r></x:is></x:c>"
        "<x:c t=\"inlineStr\"><x:is><x:t>Data</x:t></x:is></x:c><x:c "
        "t=\"inlineStr\"><x:is><x:t>C</x:t></x:is></x:c>"
        "<x:c t=\"inlineStr\"><x:is><x:t>D</x:t></x:is></x:c><x:c "
        "t=\"inlineStr\"><x:is><x:t>E</x:t></x:is></x:c>"
        "<x:c r=\"XFE1\" t=\"inlineStr\"><x:is><x:t>fora</x:t></x:is></x:c></x:row>"
        "<x:row><x:c t=\"str\"><x:v>a_x000D_b</x:v></x:c><x:c t=\"d\"><x:v>2024-02-01T10:20:30</x:v></x:c>"
        "<x:c t=\"e\"><x:v>#N/A</x:v></x:c><x:c t=\"s\"><x:v>5</x:v></x:c><x:c><x:f>A1</x:f></x:c></x:row>";
    // The same cells are read under both date systems, which count days from different starts.
    for (const bool sistema1904 : {false, true}) {
        const std::string path = Pasta(sistema1904 ? "d1904.xlsx" : "d1900.xlsx",
                                       sistema1904 ? "<x:workbookPr date1904=\"1\"/>" : "", sheet, styles);
        TqvExcelReader excel(path);
        EXPECT_EQ(excel.Header(), (std::vector<std::string>{"NUM", "DATA", "C", "D", "E"}));
        EXPECT_EQ(excel.RowCount(), 3);
        excel.First();  // the row without a number follows row 1
        // "_x000D_" is the format's escape for a carriage return and is decoded.
        EXPECT_EQ(excel.FieldByName("Num")->Value(), TValue("a\rb"));
        // A date stored as ISO text does not depend on the workbook's date system, so both passes
        // expect the same value.
        EXPECT_EQ(excel.FieldByName("Data")->AsDateTime(), EncodeDateTime(2024, 2, 1, 10, 20, 30));
        EXPECT_EQ(excel.FieldByName("C")->Value(), TValue("#N/A"));
        // Index 5 finds no shared string, and the next cell has a formula without a stored result;
        // both read as null.
        EXPECT_TRUE(excel.FieldByName("D")->IsNull());
        EXPECT_TRUE(excel.FieldByName("E")->IsNull());
        excel.Next();
        EXPECT_EQ(excel.FieldByName("Num")->Value(), TValue(45352.5)) << "general format: a number";
        // The two systems lie 1462 days apart: serial 45352.5 is noon on 1 March 2024 in one and
        // noon on 2 March 2028 in the other.
        const TDateTime data = sistema1904 ? EncodeDateTime(2028, 3, 2, 12) : EncodeDateTime(2024, 3, 1, 12);
        EXPECT_EQ(excel.FieldByName("Data")->AsDateTime(), data) << "built-in date format 22";
        EXPECT_EQ(excel.FieldByName("C")->Value(), TValue(7.0)) << "the workbook's own code for id 14 wins";
        EXPECT_EQ(excel.FieldByName("D")->Value(), TValue(8.0));
        EXPECT_EQ(excel.FieldByName("E")->Value(), TValue(9.0)) << "a style that does not exist";
        excel.Next();
        EXPECT_TRUE(excel.Eof());
    }
}

TEST(ExcelReaderTest, FieldReadersConvertTheCellText) {
    // Each value with what the three readers must give. Text or numbers that do not fit give false
    // or 0 and never raise. A fraction is not cut to an integer: 12.0 gives 12, but 2.5 gives 0.
    const struct {
        TValue Valor;
        bool Booleano;
        int32_t Inteiro;
        double Real;
    } casos[] = {
        {TValue("Yes"), true, 0, 0},
        {TValue("TRUE"), true, 0, 0},
        {TValue("1"), true, 1, 1},
        {TValue("sim"), false, 0, 0},
        {TValue("0"), false, 0, 0},
        {TValue(true), true, 0, 0},
        {TValue(12.0), false, 12, 12},
        {TValue(2.5), false, 0, 2.5},
        {TValue(" 42 "), false, 42, 42},
        {TValue("0001234"), false, 1234, 1234},
        {TValue(), false, 0, 0},
        {TValue("abc"), false, 0, 0},
        // The decimal comma of the store's locale; with a point as well, the comma groups
        // thousands and the text is no number this reader takes.
        {TValue("12,5"), false, 0, 12.5},
        {TValue("1.234,5"), false, 0, 0},
    };
    for (const auto& c : casos) {
        const TqvExcelField f(c.Valor);
        // The brackets make blanks and an empty value visible in a failure message.
        const std::string rotulo = "[" + c.Valor.ToString() + "]";
        EXPECT_EQ(f.AsBoolean(), c.Booleano) << rotulo;
        EXPECT_EQ(f.AsInteger(), c.Inteiro) << rotulo;
        EXPECT_DOUBLE_EQ(f.AsFloat(), c.Real) << rotulo;
    }
    // An empty cell and a cell with empty text are told apart.
    EXPECT_TRUE(TqvExcelField(TValue()).IsNull());
    EXPECT_FALSE(TqvExcelField(TValue("")).IsNull());
    EXPECT_EQ(TqvExcelField(TValue("01/02/2024")).AsDateTime().Value, 0);
    EXPECT_EQ(TqvExcelField(TValue(EncodeDateTime(2024, 2, 1))).AsDateTime(), EncodeDateTime(2024, 2, 1));
}

TEST(ExcelReaderTest, DateFormatsAreToldByTheirCodes) {
    // A letter such as d or m makes a date format only where it is a live code, not in a colour
    // name like [Red], in quotes or after a backslash. Brackets are not simply skipped, though:
    // [h] counts hours and is a date format.
    const struct {
        const char* Codigo;
        bool Data;
    } casos[] = {
        {"dd/mm/yyyy", true},    {"yyyy-mm-dd hh:mm:ss", true},
        {"[$-409]mmm-yy", true}, {"[h]:mm", true},
        {"mm:ss.0", true},       {"General", false},
        {"0.00", false},         {"@", false},
        {"[Red]0.00", false},    {"\"dias\" 0", false},
        {"0\\d", false},         {"#,##0_);[Red](#,##0)", false},
        {"0.00E+00", false},     {"0;\"d\"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(FormatoDeData(c.Codigo), c.Data) << c.Codigo;
}

}  // namespace
}  // namespace quelvo::orm
