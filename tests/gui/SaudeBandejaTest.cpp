// The tray's health against the real PostgreSQL and the Scanntech simulator: the monitor ticks with
// the tray's own window as its view, and the icon, the tooltip, the notifications and the
// "Situação" window follow what the ticks did.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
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
#include "bandeja/ModoBandeja.h"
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
        Monitor = std::make_unique<TMonitor>(Clock, UI, *Janela, Timer, programa,
                                             TScanntechTimeouts{1000ms, 1000ms});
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
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip(), "Monitor de Promoções Scanntech")
        << "nothing known before a tick";

    // Sale 1 cannot be sent (its register does not exist); sale 2 goes and is accepted.
    test::InsereVenda(*Main, 1, 3, "Transmitida", 1, 99);
    test::InsereVenda(*Main, 2, 3);
    TickDevido();
    ASSERT_TRUE(Janela->Saude());
    EXPECT_EQ(Janela->Saude()->Estado, TEstadoSaude::Aguardando);
    EXPECT_EQ(Janela->Saude()->Motivo, "1 venda passou do dia de envio sem chegar à Scanntech");
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip().toStdString(),
              "Última troca com a Scanntech: 200 às " + Hora() +
                  " · 1 venda aguardando · próxima consulta às " + Hora(30));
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
              "Última troca com a Scanntech: 500 às " + Hora() +
                  " · 4 vendas aguardando · próxima consulta às " + Hora(30));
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
    EXPECT_EQ(Janela->RxTrayIcon1->toolTip().toStdString(), "Última troca com a Scanntech: 200 às " + Hora() +
                                                                " · nada aguardando · próxima consulta às " +
                                                                Hora(30));
    EXPECT_TRUE(IconeDe(TEstadoSaude::EmDia));
    ASSERT_EQ(Janela->Notificacoes().size(), 2);
    EXPECT_EQ(
        Janela->Notificacoes()[1].toStdString(),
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
    EXPECT_TRUE(
        segundo.contains("Envios à Scanntech: aguardando (1 venda passou do dia de envio sem chegar à "
                         "Scanntech)"))
        << segundo.toStdString();
}

// A backlog on the tray's cycle: 50 sales, Scanntech answering each after 200 ms. A timer of the
// test's own, which fires only when the pass hands the interface its events, looks at the tooltip,
// opens the menu, tries a second tick and, after the 20th post, chooses "Sair".
TEST_F(SaudeBandeja, TheTrayAnswersWhileAPassWorksAndSairEndsItAfterTheSaleInProgress) {
    constexpr int kVendas = 50;
    for (int i = 1; i <= kVendas; ++i) test::InsereVenda(*Main, i, 3);
    Sim->SetSaleAnswer(sim::Delayed(200ms, {200, "{}"}));
    const std::function<bool()> tick = LigaCicloBandeja(*Monitor, *Janela, UI);
    const auto posts = [this] {
        const auto pedidos = Sim->Requests();
        return std::count_if(pedidos.begin(), pedidos.end(), [](const sim::TRecordedRequest& r) {
            return r.Method == "POST" && r.Path.ends_with("/movimientos");
        });
    };
    const auto consultas = [this] {
        const auto pedidos = Sim->Requests();
        return std::count_if(pedidos.begin(), pedidos.end(),
                             [](const sim::TRecordedRequest& r) { return r.Method == "GET"; });
    };

    std::vector<std::string> dicas;
    int menusAbertos = 0;
    std::optional<long> postsAoSair;
    std::optional<bool> segundoTickVoltou;
    std::chrono::steady_clock::duration maiorEspera{};
    auto ultimoEvento = std::chrono::steady_clock::now();
    QTimer vigia;
    vigia.setInterval(10);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        const auto agora = std::chrono::steady_clock::now();
        maiorEspera = std::max(maiorEspera, agora - ultimoEvento);
        ultimoEvento = agora;
        const std::string dica = Janela->RxTrayIcon1->toolTip().toStdString();
        if (dicas.empty() || dicas.back() != dica) dicas.push_back(dica);
        QMenu* menu = Janela->PMRxAplication;
        menu->popup(QPoint(0, 0));
        menusAbertos += menu->isVisible();
        menu->hide();
        const long feitos = posts();
        if (feitos >= 5 && !segundoTickVoltou) {
            // What the cycle's timer does when it falls due now: nothing until this tick ends.
            const long antes = consultas();
            segundoTickVoltou = tick() && consultas() == antes && posts() == feitos;
        }
        if (feitos >= 20 && !postsAoSair) {
            postsAoSair = feitos;
            Janela->Sair1->trigger();
        }
    });
    vigia.start();
    Clock.AdvanceMilliseconds(31LL * 60 * 1000);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_TRUE(tick());
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    vigia.stop();

    // The tooltip went along with the pass and gave way to the health's line at its end.
    const auto emAndamento = std::count_if(dicas.begin(), dicas.end(), [](const std::string& d) {
        return d.starts_with("Enviando à Scanntech: ") && d.ends_with(" de 50 vendas");
    });
    EXPECT_GE(emAndamento, 10) << ::testing::PrintToString(dicas);
    EXPECT_NE(std::find(dicas.begin(), dicas.end(), "Enviando à Scanntech: 1 de 50 vendas"), dicas.end());
    EXPECT_FALSE(Janela->RxTrayIcon1->toolTip().startsWith("Enviando"))
        << Janela->RxTrayIcon1->toolTip().toStdString();
    EXPECT_GE(menusAbertos, 10);
    ASSERT_TRUE(segundoTickVoltou);
    EXPECT_TRUE(*segundoTickVoltou) << "a second tick started inside the first";

    // "Sair" ended the pass after the sale in progress: nothing lost, nothing flagged without a 200.
    ASSERT_TRUE(postsAoSair);
    const long postados = posts();
    EXPECT_LE(postados, *postsAoSair + 1);
    EXPECT_TRUE(Monitor->Principal().Fechada());
    db::TQuery q(*Main);
    q.SetSQL(
        "select count(*) filter (where scanntech_enviado),"
        " count(*) filter (where scanntech_enviado and not exists (select 1 from logst l"
        "   where l.codvenda = v.codvenda and l.codigoresposta = 200)),"
        " count(*) filter (where not scanntech_enviado) from venda v");
    q.Open();
    EXPECT_EQ(q.Fields()[0].AsInteger(), postados);
    EXPECT_EQ(q.Fields()[1].AsInteger(), 0);
    EXPECT_EQ(q.Fields()[2].AsInteger(), kVendas - postados) << "the rest waits for the next start";
    std::cout << "tray during a pass: " << postados << " of " << kVendas
              << " posted before \"Sair\" ended it, " << dicas.size()
              << " tooltips seen, the interface waited at most "
              << std::chrono::duration_cast<std::chrono::milliseconds>(maiorEspera).count()
              << " ms between two of the test's timer events; the pass took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(duracao).count() << " ms" << std::endl;
}

}  // namespace
}  // namespace quelvo
