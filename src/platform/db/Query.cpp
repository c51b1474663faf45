#include "platform/db/Query.h"

#include <algorithm>
#include <charconv>

#include "platform/Text.h"
#include "platform/db/Driver.h"
#include "platform/db/ValueText.h"

namespace quelvo::db {

// The table that edits of the result go to, and how each field maps onto it.
struct TQuery::TEditTarget {
    const TTableInfo* Table = nullptr;
    std::vector<const TTableColumn*> Column;  // per field; nullptr: read-only
};

// ---------------------------------------------------------------- TField

bool TField::ReadOnly() const {
    try {
        return FQuery->Target().Column[FIndex] == nullptr;
    } catch (const EDatabaseError&) {
        return true;  // a result that names no table cannot be written
    }
}

namespace {

// Reads a whole text as a number; false when it is not one.
template <class N>
bool ReadNumber(std::string_view text, N& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool IsIntegerType(TFieldType t) {
    return t == TFieldType::Integer || t == TFieldType::LargeInt;
}

// Plain decimals ("-12.50") as the quotient of two exact doubles, which is the correctly rounded
// value while the digits fit in 53 bits; anything else goes to from_chars.
bool ReadDecimal(std::string_view text, double& out) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    uint64_t digits = 0;
    int count = 0, decimals = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++count > 15) return ReadNumber(text, out);
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        if (decimals >= 0) ++decimals;
    }
    if (count == 0) return ReadNumber(text, out);
    const double value = static_cast<double>(digits) / kPow10[decimals < 0 ? 0 : decimals];
    out = negative ? -value : value;
    return true;
}

}  // namespace

TValue TField::Value() const {
    return FQuery->FResult->Value(FIndex, Cell());
}

// Text and integer columns read as their text already is; the others go through their value.
std::string TField::AsString() const {
    const TCell& cell = Cell();
    if (cell.Null) return {};
    const TFieldType type = DataType();
    if (!cell.Owned && (type == TFieldType::Text || IsIntegerType(type))) return std::string(cell.Text);
    return DisplayText(Value(), type);
}

int32_t TField::AsInteger() const {
    const TCell& cell = Cell();
    int32_t n;
    if (!cell.Owned && !cell.Null && IsIntegerType(DataType()) && ReadNumber(cell.Text, n)) return n;
    return Value().ToInteger();
}

int64_t TField::AsLargeInt() const {
    const TCell& cell = Cell();
    int64_t n;
    if (!cell.Owned && !cell.Null && IsIntegerType(DataType()) && ReadNumber(cell.Text, n)) return n;
    return Value().ToLargeInt();
}

double TField::AsFloat() const {
    const TCell& cell = Cell();
    if (cell.Null) return 0.0;
    double d;
    if (!cell.Owned && DataType() == TFieldType::Float && ReadDecimal(cell.Text, d)) return d;
    return Value().ToDouble();
}

bool TField::AsBoolean() const {
    return Value().ToBoolean();
}
TDateTime TField::AsDateTime() const {
    return IsNull() ? TDateTime() : Value().ToDateTime();
}

std::string TField::AsBytes() const {
    const TValue v = Value();
    return v.Kind() == TValueKind::Bytes ? v.As<TBytes>().Data : v.ToString();
}

void TField::SetValue(const TValue& value) {
    FQuery->CheckEditing();
    if (ReadOnly()) throw EDatabaseError("Field '" + FieldName() + "' cannot be modified");
    TValue typed = CoerceToType(value, DataType());
    std::string text = DisplayText(typed, DataType());
    FQuery->FResult->Assign(FQuery->EditCell(FIndex), std::move(typed), std::move(text));
}

// ---------------------------------------------------------------- TQuery

TQuery::TQuery(TConnection& connection)
    : FConnection(&connection), FResult(std::make_unique<TResultSet>()), FRows(&FResult->Rows) {
    SetSQL({});
}
TQuery::~TQuery() = default;

void TQuery::SetSQL(std::string sql) {
    Close();
    FSQL = std::move(sql);
    FParsed = ParseParameters(FSQL, FConnection->Dialect());
    std::vector<TParam> params;
    params.reserve(FParsed.Names.size());
    for (const std::string& name : FParsed.Names) {
        const TParam* old = FindParam(name);
        params.push_back(old ? *old : TParam(name));
    }
    FParams = std::move(params);
    FTarget.reset();
    FFirstTable.reset();
}

const std::string& TQuery::FirstTable() {
    if (!FFirstTable) FFirstTable = FirstTableName(FSQL, FConnection->Dialect());
    return *FFirstTable;
}

void TQuery::AddSQL(std::string_view line) {
    std::string sql = FSQL;
    if (!sql.empty()) sql += '\n';
    sql.append(line);
    SetSQL(std::move(sql));
}

TParam* TQuery::FindParam(std::string_view name) {
    auto it = std::find_if(FParams.begin(), FParams.end(),
                           [&](const TParam& p) { return SameText(p.Name(), name); });
    return it == FParams.end() ? nullptr : &*it;
}

TParam& TQuery::ParamByName(std::string_view name) {
    if (TParam* p = FindParam(name)) return *p;
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

void TQuery::Open() {
    Run(true);
}
void TQuery::ExecSQL() {
    Run(false);
}

void TQuery::Run(bool keepResult) {
    Close();
    // The target is looked up again: the connection may have been opened anew since.
    FTarget.reset();
    FValues.resize(FParams.size());
    for (std::size_t i = 0; i < FParams.size(); ++i) {
        const TParam& p = FParams[i];
        if (!p.Assigned()) throw EDatabaseError("No value given for parameter '" + p.Name() + "'");
        FValues[i].DataType = p.DataType();
        FValues[i].Value = p.Value();
    }
    // The result set keeps its storage from one execution to the next.
    FConnection->Driver().Execute(FParsed, FValues, *FResult);
    FRowsAffected = FResult->RowsAffected;
    if (!keepResult) return;
    for (std::size_t i = 0; i < FResult->Columns.size(); ++i)
        FFields.emplace_back(*this, i, FResult->Columns[i].Name, FResult->Columns[i].DataType);
    FRow = 0;
    FEof = FResult->Rows.empty();
    FState = TQueryState::Browse;
}

void TQuery::Close() {
    FState = TQueryState::Inactive;
    FFields.clear();
    FPending.clear();
    FEditBuffer.clear();
    FRow = 0;
    FEof = true;
    // The server's text goes now, before the next statement brings its own. The rows keep their
    // storage for the next result; their views are overwritten before anything reads them.
    FResult->Native.reset();
    FResult->Owned.clear();
    FResult->Translated.clear();
}

void TQuery::CheckActive() const {
    if (FState == TQueryState::Inactive) throw EDatabaseError("Query is not open");
}

void TQuery::CheckEditing() const {
    if (FState != TQueryState::Edit && FState != TQueryState::Insert)
        throw EDatabaseError("Query is not in edit or insert mode");
}

TField* TQuery::FindField(std::string_view name) {
    for (TField& f : FFields)
        if (SameText(f.FieldName(), name)) return &f;
    return nullptr;
}

TField& TQuery::FieldByName(std::string_view name) {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

std::vector<TCell>& TQuery::CurrentRow() {
    CheckActive();
    if (FResult->Rows.empty() || FRow >= FResult->Rows.size()) NoCurrentRow();
    return FResult->Rows[FRow];
}
void TQuery::NoCurrentRow() const {
    CheckActive();
    throw EDatabaseError("No current row");
}

const std::vector<TCell>& TQuery::CurrentRow() const {
    return const_cast<TQuery*>(this)->CurrentRow();
}

void TQuery::First() {
    CheckActive();
    if (FState != TQueryState::Browse) Post();
    FRow = 0;
    FEof = FResult->Rows.empty();
}

void TQuery::Next() {
    CheckActive();
    if (FState != TQueryState::Browse) Post();
    if (FRow + 1 < FResult->Rows.size()) {
        ++FRow;
    } else {
        FEof = true;
    }
}

bool TQuery::Eof() const {
    return FState == TQueryState::Inactive || FEof;
}
int TQuery::RecordCount() const {
    return Active() ? static_cast<int>(FResult->Rows.size()) : 0;
}

// ------------------------------------------------------------- editing

const TQuery::TEditTarget& TQuery::Target() {
    if (FTarget) return *FTarget;
    CheckActive();
    IDriverConnection& driver = FConnection->Driver();
    const std::string name = FUpdatingTable.empty() ? FirstTable() : FUpdatingTable;
    if (name.empty()) throw EDatabaseError("The statement names no table to update");
    auto target = std::make_unique<TEditTarget>();
    target->Table = &driver.Table(name);
    for (const TColumnInfo& column : FResult->Columns) {
        const TTableColumn* mapped = nullptr;
        if (!column.OriginTable.empty() && column.OriginTable == target->Table->Identity) {
            for (const TTableColumn& c : target->Table->Columns)
                if (c.Origin == column.OriginColumn && !c.Generated) mapped = &c;
        }
        target->Column.push_back(mapped);
    }
    FTarget = std::move(target);
    return *FTarget;
}

TCell& TQuery::EditCell(std::size_t field) {
    FEditModified[field] = true;
    return CurrentRow()[field];
}

void TQuery::Edit() {
    CheckActive();
    if (FState == TQueryState::Edit || FState == TQueryState::Insert) return;
    if (FResult->Rows.empty()) throw EDatabaseError("Cannot edit an empty result");
    Target();
    FEditBuffer = CurrentRow();
    FEditModified.assign(FFields.size(), false);
    FState = TQueryState::Edit;
}

void TQuery::Append() {
    CheckActive();
    if (FState != TQueryState::Browse) Post();
    const TEditTarget& target = Target();
    TRow row(FFields.size());
    FEditModified.assign(FFields.size(), false);

    // Evaluate every default in one round trip, so a sequence gives the key now.
    std::string select;
    std::vector<std::size_t> defaulted;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        const TTableColumn* column = target.Column[i];
        if (!column || !column->DefaultExpression) continue;
        select += select.empty() ? "select " : ", ";
        select += *column->DefaultExpression;
        defaulted.push_back(i);
    }
    if (!defaulted.empty()) {
        TParsedStatement statement;
        statement.Pieces.push_back(select);
        TResultSet values = FConnection->Driver().Execute(statement, {});
        for (std::size_t k = 0; k < defaulted.size(); ++k) {
            const std::size_t i = defaulted[k];
            TValue typed = CoerceToType(values.Value(k, values.Rows.at(0).at(k)), FFields[i].DataType());
            std::string text = DisplayText(typed, FFields[i].DataType());
            FResult->Assign(row[i], std::move(typed), std::move(text));
            FEditModified[i] = true;
        }
    }
    FResult->Rows.push_back(std::move(row));
    FRow = FResult->Rows.size() - 1;
    FEof = false;
    FEditBuffer.clear();
    FState = TQueryState::Insert;
}

void TQuery::Post() {
    if (FState == TQueryState::Browse) return;
    CheckEditing();
    const bool insert = FState == TQueryState::Insert;
    FState = TQueryState::Browse;
    if (!insert && std::none_of(FEditModified.begin(), FEditModified.end(), [](bool m) { return m; })) return;
    // A row edited again before the updates are applied keeps one cached change.
    auto same = std::find_if(FPending.begin(), FPending.end(),
                             [&](const TPendingChange& c) { return c.Row == FRow; });
    if (same != FPending.end()) {
        for (std::size_t i = 0; i < FEditModified.size(); ++i)
            same->Modified[i] = same->Modified[i] || FEditModified[i];
        return;
    }
    TPendingChange change{insert, FRow, FEditModified, {}};
    if (!insert) {
        for (std::size_t i = 0; i < FEditBuffer.size(); ++i)
            change.OriginalKey.push_back(FResult->Value(i, FEditBuffer[i]));
    }
    FPending.push_back(std::move(change));
}

void TQuery::Cancel() {
    if (FState == TQueryState::Edit) {
        CurrentRow() = FEditBuffer;
    } else if (FState == TQueryState::Insert) {
        FResult->Rows.erase(FResult->Rows.begin() + static_cast<std::ptrdiff_t>(FRow));
        FRow = FResult->Rows.empty() ? 0 : std::min(FRow, FResult->Rows.size() - 1);
        FEof = FResult->Rows.empty();
    }
    if (FState != TQueryState::Inactive) FState = TQueryState::Browse;
}

void TQuery::ApplyUpdates() {
    CheckActive();
    Post();
    // Applied in order; what fails stays cached with everything after it.
    std::size_t applied = 0;
    try {
        for (; applied < FPending.size(); ++applied) ApplyChange(FPending[applied]);
    } catch (...) {
        FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(applied));
        throw;
    }
    FPending.clear();
}

void TQuery::CancelUpdates() {
    Cancel();
    FPending.clear();
}

void TQuery::ApplyChange(TPendingChange& change) {
    const TEditTarget& target = Target();
    IDriverConnection& driver = FConnection->Driver();
    TRow& row = FResult->Rows[change.Row];
    TParsedStatement statement;
    std::vector<TTypedValue> values;
    auto addValue = [&](const TValue& value, TFieldType type) {
        statement.Slots.push_back(values.size());
        values.push_back({type, value});
    };

    if (change.Insert) {
        std::vector<std::size_t> written;
        for (std::size_t i = 0; i < FFields.size(); ++i)
            if (target.Column[i] && (change.Modified[i] || !row[i].Null)) written.push_back(i);
        std::string head = "insert into " + target.Table->SqlName;
        if (written.empty()) {
            head += driver.Dialect() == TDialect::MySQL ? " () values ()" : " default values";
        } else {
            for (std::size_t k = 0; k < written.size(); ++k)
                head += (k ? ", " : " (") + driver.QuoteIdentifier(target.Column[written[k]]->Name);
            head += ") values (";
        }
        statement.Pieces.push_back(std::move(head));
        for (std::size_t k = 0; k < written.size(); ++k) {
            addValue(FResult->Value(written[k], row[written[k]]), FFields[written[k]].DataType());
            statement.Pieces.push_back(k + 1 < written.size() ? ", " : ")");
        }
        driver.Execute(statement, values);
        // A MySQL auto-increment key is known only now.
        for (std::size_t i = 0; i < FFields.size(); ++i) {
            const TTableColumn* column = target.Column[i];
            if (column && column->AutoIncrement && row[i].Null) {
                TValue typed = CoerceToType(TValue(driver.LastInsertId()), FFields[i].DataType());
                std::string text = DisplayText(typed, FFields[i].DataType());
                FResult->Assign(row[i], std::move(typed), std::move(text));
            }
        }
        return;
    }

    // Update by the key: the query's KeyFields, else the table's primary key.
    std::vector<std::string> keyNames;
    if (!FKeyFields.empty()) {
        std::string name;
        for (char c : FKeyFields + ";") {
            if (c == ';' || c == ',') {
                if (!Trim(name).empty()) keyNames.push_back(Trim(name));
                name.clear();
            } else {
                name += c;
            }
        }
    } else {
        keyNames = target.Table->PrimaryKey;
    }
    if (keyNames.empty())
        throw EDatabaseError("Cannot update " + target.Table->SqlName + ": it has no key fields");

    std::string text = "update " + target.Table->SqlName + " set ";
    bool first = true;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (!target.Column[i] || !change.Modified[i]) continue;
        text += (first ? "" : ", ") + driver.QuoteIdentifier(target.Column[i]->Name) + " = ";
        statement.Pieces.push_back(std::move(text));
        text.clear();
        addValue(FResult->Value(i, row[i]), FFields[i].DataType());
        first = false;
    }
    if (first) return;  // nothing of the table changed
    text += " where ";
    for (std::size_t k = 0; k < keyNames.size(); ++k) {
        std::size_t field = FFields.size();
        for (std::size_t i = 0; i < FFields.size(); ++i)
            if (target.Column[i] && SameText(target.Column[i]->Name, keyNames[k])) field = i;
        if (field == FFields.size())
            throw EDatabaseError("Cannot update " + target.Table->SqlName + ": key field '" + keyNames[k] +
                                 "' is not in the result");
        text += (k ? " and " : "") + driver.QuoteIdentifier(target.Column[field]->Name);
        const TValue& original = change.OriginalKey[field];
        if (original.IsNull()) {
            text += " is null";
            continue;
        }
        text += " = ";
        statement.Pieces.push_back(std::move(text));
        text.clear();
        addValue(original, FFields[field].DataType());
    }
    statement.Pieces.push_back(std::move(text));
    const TResultSet result = driver.Execute(statement, values);
    if (result.RowsAffected == 0)
        throw EDatabaseError("Update failed: the row of " + target.Table->SqlName + " was not found");
}

// ----------------------------------------------------- clause editing

void TQuery::AddWhere(std::string_view condition) {
    SetSQL(AddWhereCondition(FSQL, condition, FConnection->Dialect()));
}
void TQuery::DeleteWhere() {
    SetSQL(RemoveWhereClause(FSQL, FConnection->Dialect()));
}
void TQuery::SetOrderBy(std::string_view order) {
    SetSQL(SetOrderByClause(FSQL, order, FConnection->Dialect()));
}

}  // namespace quelvo::db
