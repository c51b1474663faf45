// The tray's health against the real PostgreSQL and the Scanntech simulator: the monitor ticks with
// the tray's own window as its view, and the icon, the tooltip, the notifications and the
// "Situação" window follow what the ticks did.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "ArquivoIniTeste.h"
#include "LojaTeste.h"
#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "SuiteScanntech.h"
#include "TestDatabase.h"
#include "bandeja/Situacao.h"
#include "bandeja/uPrincipalView.h"
#include "platform/DateTime.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kBancoSaude[] = "gui_saude";

class SaudeBandeja : public test::TSuiteComBancoESimulador<kBancoSaude> {
protected:
    void SetUp() override {
        Main = std::make_unique<db::TConnection>(Banco->Params());
        Main->Connect();
        LojaComScanntechAceitandoTudo(*Main);

        char pasta[] = "/tmp/quelvo-gui-saude-XXXXXX";
        ASSERT_NE(mkdtemp(pasta), nullptr);
        Dir = pasta;
        test::TArquivoIni::Do(Banco->Params()).Grava(Dir);
        const std::string programa = (Dir / "QuelvoMonitorScanntech").string();
        Janela = std::make_unique<TPrincipalView>(true);
        fs::copy_file(QUELVO_MONITOR_EXE, programa);
        Janela->SetProgramaRelatorio(programa);
        Monitor = std::make_unique<TMonitor>(Clock, UI, *Janela, Timer, programa, TScanntechTimeouts{1000ms, 1000ms});
        Janela->Liga(Monitor->Principal());
        Monitor->SetSaude([this](const TSaude& s) { Janela->MostraSaude(s); });
        ASSERT_TRUE(Monitor->Inicia());
    }
    void TearDown() override {
        Monitor.reset();
        Janela.reset();
        if (!Dir.empty()) fs::remove_all(Dir);
    }

    // One due tick: the clock passes the next query time, as the minutes go by between two.
    void TickDevido() {
        Clock.AdvanceMilliseconds(31LL * 60 * 1000);
        const auto falha = Monitor->ExecutaTick();
        ASSERT_FALSE(falha) << falha->Mensagem;
    }
    // "10:42" of the monitor's clock, `minutos` from now.
    std::string Hora(int minutos = 0) {
        const TDateTimeParts p = DecodeDateTime(IncMinute(Clock.Now(), minutos));
        char texto[8];
        std::snprintf(texto, sizeof texto, "%02d:%02d", p.Hour, p.Minute);
        return texto;
    }
    // The tray icon shows the state's picture.
    bool IconeDe(TEstadoSaude estado) {
        return Janela->RxTrayIcon1->icon().pixmap(24, 24).toImage() == IconeSaude(estado, 24).toImage();
    }

    // Today at 08:00: the ticks and the next query all fall on the same day, whatever the hour the
    // tests run, so the tooltip names hours without a date.
    TManualClock Clock{IncMinute(DateOf(TSystemClock().Now()), 8 * 60)};
    TRecordingUserInterface UI;
    test::TTimerManual Timer;
    std::unique_ptr<db::TConnection> Main;
    fs::path Dir;
    std::unique_ptr<TPrincipalView> Janela;
    std::unique_ptr<TMonitor> Monitor;
};


TEST_F(SaudeBandeja, IconTooltipAndNotificationsFollowTheTicks) {
    ASSERT_NE(Janela->RxTrayIcon1, nullptr);
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip(), "Monitor de Promoções Scanntech") << "nothing known before a tick";

    // Sale 1 cannot be sent (its register does not exist); sale 2 goes and is accepted.
    test::InsereVenda(*Main, 1, 3, "Transmitida", 1, 99);
    test::InsereVenda(*Main, 2, 3);
    TickDevido();
    ASSERT_TRUE(Janela->Saude());
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::Aguardando);
    EXPECT_EQ(Janela->Saude()->Motivo, "1 venda passou do dia de envio sem chegar à Scanntech");
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip().toStdString(),
              "Última troca com a Scanntech: 200 às " + Hora() + " · 1 venda aguardando · próxima consulta às " +
                  Hora(30));
    EXPECT_TRUE(IconeDe(TEstadoSaude::Aguardando));
    EXPECT_TRUE(Janela->Notificacoes().isEmpty());

    // Sale 1 can go now, with three more; Scanntech answers 500 to six posts: two ticks that stop
    // after three failures each.
    Main->ExecuteDirect("update venda set codcaixa = 7 where codvenda = 1");
    for (int i = 3; i <= 5; ++i) test::InsereVenda(*Main, i, 3);
    Sim->AddRule({"POST", ".*/movimientos", {500, "falha", "text/plain"}, 6});
    TickDevido();
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::ComFalha);
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip().toStdString(),
              "Última troca com a Scanntech: 500 às " + Hora() + " · 4 vendas aguardando · próxima consulta às " +
                  Hora(30));
    EXPECT_TRUE(IconeDe(TEstadoSaude::ComFalha));
    ASSERT_EQ(Janela->Notificacoes().size(), 1);
    EXPECT_EQ(Janela->Notificacoes()[0].toStdString(),
              "Com falha: as últimas 3 trocas com a Scanntech ficaram sem resposta ou foram recusadas");
    TickDevido();
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::ComFalha);
    EXPECT_EQ(Janela->Notificacoes().size(), 1) << "still failing: no second notification";

    // Scanntech is back: everything goes.
    TickDevido();
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::EmDia);
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip().toStdString(),
              "Última troca com a Scanntech: 200 às " + Hora() + " · nada aguardando · próxima consulta às " +
                  Hora(30));
    EXPECT_TRUE(IconeDe(TEstadoSaude::EmDia));
    ASSERT_EQ(Janela->Notificacoes().size(), 2);
    EXPECT_EQ(Janela->Notificacoes()[1].toStdString(),
              "Voltou ao normal (em dia): a última troca com a Scanntech foi respondida 200 e nada está atrasado");
    TickDevido();
    EXPECT_EQ(Janela->Notificacoes().size(), 2);

    // A tick that is not due leaves the state as it was.
    EXPECT_FALSE(Monitor->ExecutaTick());
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::EmDia);
}

TEST_F(SaudeBandeja, TheDatabaseGoneIsAFailureAndTheUpdateTextComesFirst) {
    TickDevido();
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::EmDia);

    // The update's progress takes the tooltip while it runs; the health's line comes back after.
    Janela->SetDicaBandeja("Baixando atualização: 40%");
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip(), "Baixando atualização: 40%");
    Janela->SetDicaBandeja("");
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip().toStdString(), Janela->Saude()->Linha);

    // Every session of the monitor's database ends, and the database refuses new ones.
    db::TConnectionParams p = Banco->Params();
    p.Database = "postgres";
    db::TConnection servidor(p);
    servidor.Connect();
    struct TReabre {
        db::TConnection& Servidor;
        std::string Nome;
        ~TReabre() { Servidor.ExecuteDirect("alter database " + Nome + " with allow_connections true"); }
    };
    {
        servidor.ExecuteDirect("alter database " + Banco->Name() + " with allow_connections false");
        const TReabre reabre{servidor, Banco->Name()};
        servidor.ExecuteDirect("select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
                               Banco->Name() + "'");
        Monitor->ExecutaTick();
    }
    ASSERT_TRUE(Janela->Saude());
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::ComFalha);
    EXPECT_EQ(Janela->Saude()->Motivo, "sem acesso ao banco de dados");
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip().toStdString().rfind("Sem acesso ao banco de dados · ", 0), 0u);
    ASSERT_EQ(Janela->Notificacoes().size(), 1);

    Monitor->ExecutaTick();
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::EmDia);
    EXPECT_EQ(Janela->Notificacoes().size(), 2);
}

TEST_F(SaudeBandeja, TheSituacaoWindowShowsTheStateAndTheReportAndReadsItAgain) {
    test::InsereVenda(*Main, 1, 3);
    TickDevido();
    ASSERT_EQ(Janela->PMRxAplication->actions().size(), 3);
    EXPECT_EQ(Janela->PMSSituacao->text(), "Situação…");
    Janela->PMSSituacao->trigger();
    TFSituacao* janela = Janela->Situacao();
    ASSERT_NE(janela, nullptr);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(janela->LbEstado->text().toStdString(),
              "Em dia: a última troca com a Scanntech foi respondida 200 e nada está atrasado");
    EXPECT_EQ(janela->LbLinha->text(), Janela->RxTrayIcon1->toolTip());
    EXPECT_TRUE(janela->MemoRelatorio->isReadOnly());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !janela->Lendo(); }, 20000));
    const QString primeiro = janela->MemoRelatorio->toPlainText();
    EXPECT_TRUE(primeiro.contains("Envios à Scanntech: em dia")) << primeiro.toStdString();
    EXPECT_TRUE(primeiro.contains("A enviar agora: 0 vendas")) << primeiro.toStdString();

    // A sale falls overdue; the button reads the report again.
    test::InsereVenda(*Main, 2, 3);
    janela->BtnAtualizar->click();
    EXPECT_FALSE(janela->BtnAtualizar->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !janela->Lendo(); }, 20000));
    EXPECT_TRUE(janela->BtnAtualizar->isEnabled());
    const QString segundo = janela->MemoRelatorio->toPlainText();
    EXPECT_TRUE(segundo.contains("Envios à Scanntech: aguardando (1 venda passou do dia de envio sem chegar à "
                                 "Scanntech)"))
        << segundo.toStdString();
}

}  // namespace
}  // namespace quelvo
