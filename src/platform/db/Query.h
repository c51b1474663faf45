#pragma once
// A query on a connection: statement text with `:name` parameters, a result read row by row,
// row editing with cached updates, and editing of the WHERE and ORDER BY clauses.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Value.h"
#include "platform/db/Cell.h"
#include "platform/db/Connection.h"
#include "platform/db/FieldType.h"

namespace quelvo::db {

struct TResultSet;
struct TTypedValue;
class TQuery;

// A parameter value and the type it is sent as; a name used several times has one value.
class TParam {
public:
    explicit TParam(std::string name) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    const TValue& Value() const { return FValue; }
    bool Assigned() const { return FAssigned; }
    bool IsNull() const { return FValue.IsNull(); }

    void SetInteger(int32_t v) { Set(TFieldType::Integer, v); }
    void SetLargeInt(int64_t v) { Set(TFieldType::LargeInt, v); }
    void SetFloat(double v) { Set(TFieldType::Float, v); }
    void SetBoolean(bool v) { Set(TFieldType::Boolean, v); }
    void SetString(std::string v) { Set(TFieldType::Text, std::move(v)); }
    void SetDate(TDate v) { Set(TFieldType::Date, v); }
    void SetTime(TTime v) { Set(TFieldType::Time, v); }
    void SetDateTime(TDateTime v) { Set(TFieldType::DateTime, v); }
    void SetBytes(std::string v) { Set(TFieldType::Bytes, TBytes{std::move(v)}); }
    // NULL; the type, when one was set before, is kept so the server still knows it.
    void Clear() {
        FValue = TValue::Null();
        FAssigned = true;
    }
    void SetNull(TFieldType type) {
        FDataType = type;
        Clear();
    }

private:
    void Set(TFieldType type, TValue v) {
        FDataType = type;
        FValue = std::move(v);
        FAssigned = true;
    }
    std::string FName;
    TFieldType FDataType = TFieldType::Unknown;
    TValue FValue = TValue::Null();
    bool FAssigned = false;
};

// One column of the open result, seen at the query's current row.
class TField {
public:
    TField(TQuery& query, std::size_t index, std::string name, TFieldType type)
        : FQuery(&query), FIndex(index), FName(std::move(name)), FType(type) {}

    const std::string& FieldName() const { return FName; }
    TFieldType DataType() const { return FType; }
    // Columns of other tables than the one being edited, and computed columns.
    bool ReadOnly() const;

    bool IsNull() const { return Cell().Null; }
    // The text as the suite's data components give it: "True"/"False"; integers as digits;
    // floating and numeric values in general form with at most 15 significant digits;
    // dates "yyyy-mm-dd", date-times "yyyy-mm-dd hh:nn:ss", times "hh:nn:ss"; "" for NULL.
    std::string AsString() const;
    // The text as the server sent it ("" for NULL); valid while the row is.
    std::string_view RawText() const { return Cell().Text; }
    // NULL reads as 0, false or the zero date; a value that does not convert raises EConvertError.
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    std::string AsBytes() const;
    TValue Value() const;

    // Editing (the query must be in Edit or Insert state); the value is converted to the
    // field's type.
    void SetValue(const TValue& value);
    void SetNull() { SetValue(TValue::Null()); }

private:
    const TCell& Cell() const;
    TQuery* FQuery;
    std::size_t FIndex;
    std::string FName;
    TFieldType FType;
};

enum class TQueryState { Inactive, Browse, Edit, Insert };

class TQuery {
public:
    explicit TQuery(TConnection& connection);
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    TConnection& Connection() const { return *FConnection; }

    // Statement text. Changing it closes the query and takes the parameters from the new text;
    // values of names that remain are kept.
    const std::string& SQL() const { return FSQL; }
    void SetSQL(std::string sql);
    void AddSQL(std::string_view line);  // appends a line
    void ClearSQL() { SetSQL({}); }

    TParam& ParamByName(std::string_view name);  // raises when the statement has no such name
    TParam* FindParam(std::string_view name);
    const std::vector<TParam>& Params() const { return FParams; }

    // Runs the statement and keeps its rows; the current row is the first.
    void Open();
    // Runs the statement without keeping a result.
    void ExecSQL();
    void Close();
    bool Active() const { return FState != TQueryState::Inactive; }
    TQueryState State() const { return FState; }
    int64_t RowsAffected() const { return FRowsAffected; }

    TField* FindField(std::string_view name);    // letter case ignored; nullptr when absent
    TField& FieldByName(std::string_view name);  // raises when absent
    std::vector<TField>& Fields() { return FFields; }

    void First();
    void Next();
    bool Eof() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const;
    int RecNo() const { return static_cast<int>(FRow) + 1; }

    // Row editing with cached updates. The table written to is UpdatingTable (by default the
    // first table after FROM), keyed by KeyFields (";"-separated; by default the table's primary
    // key). Fields of other tables are read-only.
    void SetUpdatingTable(std::string table) { FUpdatingTable = std::move(table); }
    void SetKeyFields(std::string keys) { FKeyFields = std::move(keys); }
    void Edit();
    // A new row, filled with the columns' default values (sequence defaults included, so the key
    // is known before the row is written).
    void Append();
    void Post();
    void Cancel();
    // Posts a row being edited and writes every cached change, in order; a change that fails
    // stays cached together with the ones after it.
    void ApplyUpdates();
    void CancelUpdates();
    std::size_t UpdatesPending() const { return FPending.size(); }

    // Editing of the current statement's clauses (the text is changed; SQL() shows it).
    void AddWhere(std::string_view condition);
    void DeleteWhere();
    void SetOrderBy(std::string_view order);

private:
    friend class TField;
    struct TEditTarget;
    struct TPendingChange {
        bool Insert;
        std::size_t Row;
        std::vector<bool> Modified;  // per field
        std::vector<TValue> OriginalKey;
    };

    void Run(bool keepResult);
    void CheckActive() const;
    void CheckEditing() const;
    TCell& EditCell(std::size_t field);
    const TEditTarget& Target();
    const std::string& FirstTable();
    std::vector<TCell>& CurrentRow();
    const std::vector<TCell>& CurrentRow() const;
    [[noreturn]] void NoCurrentRow() const;
    void ApplyChange(TPendingChange& change);
    std::vector<TValue> KeyValues(std::size_t row);

    TConnection* FConnection;
    std::string FSQL;
    std::vector<TParam> FParams;
    TParsedStatement FParsed;
    std::vector<TTypedValue> FValues;
    std::unique_ptr<TResultSet> FResult;
    std::vector<TRow>* FRows;  // the rows of FResult, which lives as long as the query
    std::vector<TField> FFields;
    std::size_t FRow = 0;
    bool FEof = true;
    TQueryState FState = TQueryState::Inactive;
    int64_t FRowsAffected = 0;

    std::string FUpdatingTable, FKeyFields;
    std::optional<std::string> FFirstTable;  // the table after FROM, read once per statement text
    std::unique_ptr<TEditTarget> FTarget;
    std::vector<TCell> FEditBuffer;  // the row as it was before Edit, for Cancel
    std::vector<bool> FEditModified;
    std::vector<TPendingChange> FPending;
};

// Read for every field of every row: kept inline.
inline const TCell& TField::Cell() const {
    const TQuery& q = *FQuery;
    if (q.FState == TQueryState::Inactive || q.FRow >= q.FRows->size()) q.NoCurrentRow();
    return (*q.FRows)[q.FRow][FIndex];
}

}  // namespace quelvo::db
