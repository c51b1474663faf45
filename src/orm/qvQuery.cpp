#include "orm/qvQuery.h"

#include <vector>

#include "platform/Text.h"

namespace quelvo::orm {

namespace {

std::vector<std::string_view> Linhas(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string TqvLinhasSQL::Text() const {
    std::string text;
    for (std::string_view line : Linhas(FQuery->SQL())) {
        text.append(line);
        text += '\n';
    }
    return text;
}

void TqvLinhasSQL::SetText(std::string_view text) {
    std::string sql;
    bool first = true;
    for (std::string_view line : Linhas(text)) {
        if (!first) sql += '\n';
        sql.append(line);
        first = false;
    }
    FQuery->SetSQL(std::move(sql));
}

void TqvLinhasSQL::Clear() {
    FQuery->ClearSQL();
}

void TqvLinhasSQL::Add(std::string_view line) {
    FQuery->AddSQL(line);
}

int TqvLinhasSQL::Count() const {
    return static_cast<int>(Linhas(FQuery->SQL()).size());
}

std::string TqvLinhasSQL::operator[](int index) const {
    return std::string(Linhas(FQuery->SQL()).at(static_cast<std::size_t>(index)));
}

namespace {

// MySQL work that must not disturb the caller's session (its last insert id, its open result)
// gets a session of its own, opened with the caller's parameters.
std::unique_ptr<db::TConnection> AbreConexaoPrivada(const db::TConnection& aConnection) {
    auto conn = std::make_unique<db::TConnection>(aConnection.Params());
    conn->Connect();
    return conn;
}

}  // namespace

TqvQuery::TqvQuery(db::TConnection& aConnection, bool CriaConMy)
    : FMysql(aConnection.IsMySQL()),
      FConexaoPrivada(FMysql && CriaConMy ? AbreConexaoPrivada(aConnection) : nullptr),
      FConnection(FConexaoPrivada ? FConexaoPrivada.get() : &aConnection),
      FQuery(std::make_unique<db::TQuery>(*FConnection)),
      FLinhas(*FQuery) {
    // The layer's queries always cache their row changes until ApplyUpdates and fill new rows
    // with the columns' defaults; only the statement is left to set.
    FQuery->ClearSQL();
}

std::unique_ptr<TqvQuery> TqvQuery::New(db::TConnection& aConnection, bool CriaConMy) {
    return std::make_unique<TqvQuery>(aConnection, CriaConMy);
}

TqvQuery::~TqvQuery() {
    FQuery.reset();
    if (FConexaoPrivada) FConexaoPrivada->Disconnect();
}

TqvQuery& TqvQuery::Open(const std::string& aSQL) {
    FQuery->Close();
    if (!Trim(aSQL).empty()) FQuery->SetSQL(aSQL);
    FQuery->Open();
    return *this;
}

TqvQuery& TqvQuery::ExecSQL(const std::string& aSQL) {
    if (!Trim(aSQL).empty()) FQuery->SetSQL(aSQL);
    FQuery->ExecSQL();
    return *this;
}

TqvQuery& TqvQuery::Close() {
    FQuery->Close();
    return *this;
}

db::TField* TqvQuery::FieldByName(std::string_view aName) {
    return FQuery->Active() ? FQuery->FindField(aName) : nullptr;
}

TqvQuery& TqvQuery::AddWhere(std::string_view aValue) {
    FQuery->AddWhere(aValue);
    return *this;
}

TqvQuery& TqvQuery::DeleteWhere() {
    FQuery->DeleteWhere();
    return *this;
}

TqvQuery& TqvQuery::OrderBy(std::string_view aOrder) {
    FQuery->SetOrderBy(" " + std::string(aOrder));
    return *this;
}

TqvQuery& TqvQuery::InsertOrEdit() {
    if (FQuery->RecordCount() > 0)
        FQuery->Edit();
    else
        FQuery->Append();
    return *this;
}

TqvQuery& TqvQuery::ApplyUpdates() {
    FQuery->ApplyUpdates();
    return *this;
}

int64_t TqvQuery::UltimoId() {
    return FConnection->LastInsertId();
}

}  // namespace quelvo::orm
