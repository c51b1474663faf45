#include <gtest/gtest.h>

#include <sstream>

#include "RecordingUserInterface.h"
#include "platform/ui/HeadlessUserInterface.h"

namespace quelvo {
namespace {

TEST(BotoesAlerta, EachKindOffersItsButtons) {
    struct Case {
        const char* label;
        TTipoAlerta tipo;
        bool visiveis;
        const char* confirmar;
        const char* cancelar;
        bool focoNoCancelar;
        bool dicaEsc;
    };
    const Case cases[] = {
        {.label = "confirm/cancel",
         .tipo = TTipoAlerta::TAConfirmaCancela,
         .visiveis = true,
         .confirmar = "Confirmar",
         .cancelar = "Cancelar",
         .focoNoCancelar = false,
         .dicaEsc = false},
        {.label = "yes/no",
         .tipo = TTipoAlerta::TASimNao,
         .visiveis = true,
         .confirmar = "Sim",
         .cancelar = "Não",
         .focoNoCancelar = false,
         .dicaEsc = false},
        {.label = "press Esc",
         .tipo = TTipoAlerta::TAPressioneESC,
         .visiveis = false,
         .confirmar = "",
         .cancelar = "",
         .focoNoCancelar = false,
         .dicaEsc = true},
        {.label = "no/yes",
         .tipo = TTipoAlerta::TANaoSim,
         .visiveis = true,
         .confirmar = "Sim",
         .cancelar = "Não",
         .focoNoCancelar = true,
         .dicaEsc = false},
        {.label = "custom",
         .tipo = TTipoAlerta::TAPersonalizado,
         .visiveis = true,
         .confirmar = "Baixar",
         .cancelar = "Depois",
         .focoNoCancelar = false,
         .dicaEsc = false},
        {.label = "unknown kind",
         .tipo = static_cast<TTipoAlerta>(9),
         .visiveis = false,
         .confirmar = "",
         .cancelar = "",
         .focoNoCancelar = false,
         .dicaEsc = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TBotoesAlerta b = BotoesAlerta(c.tipo, "Baixar", "Depois");
        EXPECT_EQ(b.Visiveis, c.visiveis);
        EXPECT_EQ(b.Confirmar, c.confirmar);
        EXPECT_EQ(b.Cancelar, c.cancelar);
        EXPECT_EQ(b.FocoNoCancelar, c.focoNoCancelar);
        EXPECT_EQ(b.DicaEsc, c.dicaEsc);
    }
}

TEST(HeadlessUserInterface, AnswersAsEscUnlessTold) {
    struct Case {
        const char* label;
        TTipoAlerta tipo;
        bool assumeYes;
        bool resposta;
        const char* written;
    };
    const Case cases[] = {
        {.label = "press Esc",
         .tipo = TTipoAlerta::TAPressioneESC,
         .assumeYes = false,
         .resposta = false,
         .written = "Falha\n"},
        {.label = "press Esc, assume yes",
         .tipo = TTipoAlerta::TAPressioneESC,
         .assumeYes = true,
         .resposta = false,
         .written = "Falha\n"},
        {.label = "yes/no",
         .tipo = TTipoAlerta::TASimNao,
         .assumeYes = false,
         .resposta = false,
         .written = "Falha\n[Sim / Não] resposta: Não\n"},
        {.label = "yes/no, assume yes",
         .tipo = TTipoAlerta::TASimNao,
         .assumeYes = true,
         .resposta = true,
         .written = "Falha\n[Sim / Não] resposta: Sim\n"},
        {.label = "no/yes, assume yes",
         .tipo = TTipoAlerta::TANaoSim,
         .assumeYes = true,
         .resposta = true,
         .written = "Falha\n[Sim / Não] resposta: Sim\n"},
        {.label = "custom",
         .tipo = TTipoAlerta::TAPersonalizado,
         .assumeYes = false,
         .resposta = false,
         .written = "Falha\n[Baixar / Depois] resposta: Depois\n"},
        {.label = "unknown kind, assume yes",
         .tipo = static_cast<TTipoAlerta>(9),
         .assumeYes = true,
         .resposta = false,
         .written = "Falha\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ostringstream out;
        THeadlessUserInterface ui(c.assumeYes, out);
        EXPECT_EQ(ui.ExibeAlerta("Falha", c.tipo, "Baixar", "Depois"), c.resposta);
        EXPECT_EQ(out.str(), c.written);
    }
}

TEST(HeadlessUserInterface, MessageKeepsItsLinesAndLoadingWindowWritesNothing) {
    std::ostringstream out;
    THeadlessUserInterface ui(false, out);
    ui.ExibeCarregando(false);
    ui.AtualizaCarregando("Conectando ao banco de dados...");
    ui.ExibeCarregando(true);
    ui.ExibeAlerta("linha 1\r\nlinha 2\n", TTipoAlerta::TAPressioneESC, "", "");
    EXPECT_EQ(out.str(), "linha 1\r\nlinha 2\n");
}

TEST(RecordingUserInterface, RecordsAlertsAndAnswersThePresetValue) {
    TRecordingUserInterface ui(true);
    std::vector<std::string> seen;
    ui.OnAlert = [&](const TRecordedAlert& a) { seen.push_back(a.Mensagem); };
    EXPECT_TRUE(ui.ExibeAlerta("Atualizar?", TTipoAlerta::TASimNao, "", ""));
    ui.SetResposta(false);
    EXPECT_FALSE(ui.ExibeAlerta("Baixar?", TTipoAlerta::TAPersonalizado, "Baixar", "Depois"));
    ASSERT_EQ(ui.Alerts().size(), 2u);
    EXPECT_EQ(ui.Alerts()[1].Mensagem, "Baixar?");
    EXPECT_EQ(ui.Alerts()[1].Tipo, TTipoAlerta::TAPersonalizado);
    EXPECT_EQ(ui.Alerts()[1].CaptionConfirmar, "Baixar");
    EXPECT_EQ(ui.Alerts()[1].CaptionCancelar, "Depois");
    EXPECT_EQ(seen, (std::vector<std::string>{"Atualizar?", "Baixar?"}));
}

TEST(RecordingUserInterface, LoadingWindowTextChangesOnlyWhileOpen) {
    TRecordingUserInterface ui;
    ui.AtualizaCarregando("antes de abrir");
    EXPECT_FALSE(ui.LoadingOpen());
    EXPECT_EQ(ui.LoadingText(), "");

    ui.ExibeCarregando(false);
    EXPECT_TRUE(ui.LoadingOpen());
    EXPECT_EQ(ui.LoadingText(), "Processando...");
    ui.AtualizaCarregando("Conectando ao banco de dados...");
    ui.AtualizaCarregando("");
    EXPECT_EQ(ui.LoadingText(), "Conectando ao banco de dados...");
    ui.ExibeCarregando(false);  // only brings it forward
    EXPECT_EQ(ui.LoadingText(), "Conectando ao banco de dados...");

    ui.ExibeCarregando(true);
    EXPECT_FALSE(ui.LoadingOpen());
    ui.ExibeCarregando(false);
    EXPECT_EQ(ui.LoadingText(), "Processando...");
    EXPECT_EQ(ui.LoadingCalls().size(), 7u);
    EXPECT_EQ(ui.LoadingCalls()[0].Kind, TRecordedLoadingCall::Atualiza);
    EXPECT_EQ(ui.LoadingCalls()[0].Texto, "antes de abrir");
    EXPECT_EQ(ui.LoadingCalls()[5].Kind, TRecordedLoadingCall::Fecha);
}

}  // namespace
}  // namespace quelvo
