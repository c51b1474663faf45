#include <gtest/gtest.h>

#include <string>

#include "ManualClock.h"
#include "TestFiles.h"
#include "orm/DTO.AtualizacaoApp.h"
#include "platform/Exception.h"
#include "platform/sys/Clock.h"

namespace quelvo::orm {
namespace {

class TItemAtualizado : public TqvEntidade {
public:
    int32_t Id = 0;
    std::string Descricao;
    TDateTime Updated_at;

    static const TEntityInfo& Info() {
        static const TEntityInfo info = TEntityInfo::Of<TItemAtualizado>(
            "TItemAtualizado", {Tabela("item", "item", "")},
            {
                Prop("Id", &TItemAtualizado::Id, Campo("id"), PKPg()),
                Prop("Descricao", &TItemAtualizado::Descricao, Campo("descricao")),
                Prop("Updated_at", &TItemAtualizado::Updated_at, Campo("updated_at")),
            });
        return info;
    }
    const TEntityInfo& EntityInfo() const override { return Info(); }
};

using TEnvelope = TAtualizacaoApp<TItemAtualizado>;

std::unique_ptr<TItemAtualizado> Item(int32_t id, std::string descricao, TDateTime updated) {
    auto item = std::make_unique<TItemAtualizado>();
    item->Id = id;
    item->Descricao = std::move(descricao);
    item->Updated_at = updated;
    return item;
}

TEST(AtualizacaoAppTest, ParseTakesTheSelectionFromTheRequestAndTheCompanyFromTheCaller) {
    const TParametrosRequisicao params = {
        {"outro", "x"},
        {"atualizacao", R"({"PAGINA":2,"datainicio":"2024-01-01 00:00:00","empresa_id":9,"qtdregistros":12,)"
                        R"("dados":[{"id":1}]})"},
    };
    const auto att = TEnvelope::Parse(params, 4);
    EXPECT_EQ(att->Pagina, 2);
    EXPECT_EQ(att->DataInicio, EncodeDateTime(2024, 1, 1));
    EXPECT_EQ(att->Empresa_id, 4);
    EXPECT_EQ(att->QtdRegistros, 12);
    EXPECT_FALSE(att->Dados.has_value()) << "a request carries no list";
}

TEST(AtualizacaoAppTest, ParseRejectsRequestsWithoutASelection) {
    const struct {
        const char* Rotulo;
        TParametrosRequisicao Params;
        const char* Mensagem;
    } casos[] = {
        {"no parameter", {{"atualizar", "{}"}}, "atualizacao"},
        {"not JSON", {{"atualizacao", "pagina=2"}}, ""},
        {"not an object", {{"atualizacao", "[1,2]"}}, "not a valid Object"},
        {"bad member",
         {{"atualizacao", R"({"pagina":"dois"})"}},
         "Erro no SetValue() da propriedade [Pagina]\r\n"},
    };
    for (const auto& c : casos) {
        try {
            TEnvelope::Parse(c.Params, 1);
            ADD_FAILURE() << c.Rotulo << ": accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Mensagem), std::string::npos)
                << c.Rotulo << ": " << e.what();
        }
    }
}

TEST(AtualizacaoAppTest, ToJSONWritesMembersInOrderWithNullForNoListAndZeroDates) {
    TEnvelope att;
    EXPECT_EQ(att.ToJSON(),
              R"({"datainicio":"null","maxdate":"null","pagina":0,"empresa_id":0,"dados":null,"qtdpagina":0,)"
              R"("qtdregistros":0})");

    att.Dados.emplace();
    EXPECT_NE(att.ToJSON().find(R"("dados":[],)"), std::string::npos) << att.ToJSON();

    att.DataInicio = EncodeDateTime(2024, 5, 2, 10, 0, 0);
    att.MaxDate = EncodeDateTime(2024, 5, 2);
    att.Pagina = 1;
    att.QtdPagina = 1;
    att.QtdRegistros = 2;
    att.Dados->push_back(Item(7, "Caf\xC3\xA9", EncodeDateTime(2024, 5, 2, 10, 0, 0)));
    att.Dados->push_back(Item(8, "x", TDateTime(0)));
    EXPECT_EQ(att.ToJSON(),
              R"({"datainicio":"2024-05-02 10:00:00","maxdate":"2024-05-02","pagina":1,"empresa_id":0,)"
              R"("dados":[{"id":7,"descricao":"Caf)"
              "\xC3\xA9"
              R"(","updated_at":"2024-05-02 10:00:00"}, {"id":8,"descricao":"x","updated_at":"null"}],)"
              R"("qtdpagina":1,"qtdregistros":2})");
}

TEST(AtualizacaoAppTest, WhatToJSONAndToGzipWriteReadsBack) {
    TEnvelope att;
    att.DataInicio = EncodeDateTime(2024, 5, 2, 10, 0, 0);
    att.Pagina = 3;
    att.Empresa_id = 5;
    att.QtdPagina = 4;
    att.QtdRegistros = 1000;
    att.Dados.emplace();
    att.Dados->push_back(Item(7, "a\xC3\xA7\xC3\xA3o", EncodeDateTime(2024, 5, 1, 8, 15, 0)));

    TEnvelope json;
    json.Parse(att.ToJSON());
    EXPECT_EQ(json.ToJSON(), att.ToJSON());
    ASSERT_TRUE(json.Dados.has_value());
    ASSERT_EQ(json.Dados->size(), 1u);
    EXPECT_EQ((*json.Dados)[0]->Updated_at, EncodeDateTime(2024, 5, 1, 8, 15, 0));

    const std::string gzip = att.ToGzip();
    EXPECT_EQ(gzip.find('{'), std::string::npos) << "compressed, not plain JSON";
    TEnvelope comprimido;
    comprimido.ParseGzip(gzip);
    EXPECT_EQ(comprimido.ToJSON(), att.ToJSON());

    // No list written, no list read; blank text changes nothing.
    TEnvelope semLista;
    semLista.Dados.emplace();
    semLista.ParseGzip(TEnvelope().ToGzip());
    EXPECT_FALSE(semLista.Dados.has_value());
    comprimido.ParseGzip("  ");
    EXPECT_EQ(comprimido.Pagina, 3);
}

TEST(AtualizacaoAppTest, SaveToFileWritesOneWindows1252LineNamedByTheTime) {
    TEnvelope att;
    att.Dados.emplace();
    att.Dados->push_back(Item(1, "a\xC3\xA7\xC3\xA3o", TDateTime(0)));
    const std::string folder = ::testing::TempDir();
    const TManualClock clock(EncodeDateTime(2025, 2, 3, 14, 5, 59));
    const std::string name = att.SaveToFile("atualizacao", clock, folder);
    EXPECT_EQ(name, "atualizacao_03_02_2025-14_05.json");
    const std::string bytes = test::ReadFile(folder + "/" + name);
    EXPECT_NE(bytes.find("\"descricao\":\"a\xE7\xE3o\""), std::string::npos) << bytes;
    EXPECT_TRUE(bytes.ends_with("}\r\n"));
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);
}

}  // namespace
}  // namespace quelvo::orm
