#pragma once
// Reads the first worksheet of an .xlsx workbook as a table: row 1 holds the column headers, every
// following row one record. The file is read straight from its zip container, so no spreadsheet
// program is needed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Value.h"

namespace quelvo {

// One cell of the current row.
class TqvExcelField {
public:
    explicit TqvExcelField(TValue value) : FValue(std::move(value)) {}

    // A number (double), text, date-time, boolean, or empty.
    const TValue& Value() const { return FValue; }
    bool IsNull() const { return FValue.IsNullOrEmpty(); }
    std::string AsString() const;
    // 0 when the text is not a whole number.
    int32_t AsInteger() const;
    // 0 when the text is not a number. Text with one comma and no point reads the comma as the
    // decimal separator ("12,5" is 12.5).
    double AsFloat() const;
    // "true", "yes" or "1" in any letter case.
    bool AsBoolean() const;
    // The date when the cell holds one; 0 for anything else, text that looks like a date included.
    TDateTime AsDateTime() const;

private:
    TValue FValue;
};

class TqvExcelReader {
public:
    // Opens the workbook and reads its first worksheet in workbook order. Raises when the file
    // cannot be read, is no zip archive, or holds no workbook with a worksheet.
    explicit TqvExcelReader(const std::string& AFileName);
    // The same for a workbook already in memory; `ANome` names it in error messages.
    static std::unique_ptr<TqvExcelReader> FromBytes(std::string_view AConteudo, const std::string& ANome);
    ~TqvExcelReader();
    TqvExcelReader(const TqvExcelReader&) = delete;
    TqvExcelReader& operator=(const TqvExcelReader&) = delete;

    void First() { FCurrentRow = 2; }
    bool Eof() const { return FCurrentRow > FRowCount; }
    void Next() { ++FCurrentRow; }

    // The cell of the current row under that header (trimmed, ASCII letters upper-cased), or
    // null when no column has it. The field stays valid only until the next call.
    TqvExcelField* FieldByName(std::string_view AName);
    bool FieldExists(std::string_view AName) const { return Coluna(AName) >= 0; }

    int RowCount() const { return FRowCount; }
    int ColCount() const { return FColCount; }
    int CurrentRow() const { return FCurrentRow; }
    const std::vector<std::string>& Header() const { return FHeader; }

    // The 0-based column of the first header equal to AName (as FieldByName compares), or -1.
    int Coluna(std::string_view AName) const;
    // The value of the current row in a 0-based column; empty outside the sheet.
    const TValue& Celula(int AColuna) const;

    // Headers compare trimmed, with only the letters a to z upper-cased ("Código" -> "CóDIGO").
    static std::string NormalizaCabecalho(std::string_view AName);

private:
    struct TPlanilha;
    TqvExcelReader(std::string_view AConteudo, const std::string& ANome);

    std::unique_ptr<TPlanilha> FPlanilha;
    int FRowCount = 0;
    int FColCount = 0;
    int FCurrentRow = 2;
    std::vector<std::string> FHeader;
    std::unique_ptr<TqvExcelField> FLastField;
};

// Whether a number format code shows a date or a time (d, m, y, h or s outside quoted text,
// escapes and bracketed colours or conditions).
bool FormatoDeData(std::string_view ACodigo);

}  // namespace quelvo
