#pragma once
// The main window in tray mode: the Qt view of TFPrincipal, its notification-area icon, and the
// cycle's timer on Qt's event loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "monitor/Saude.h"
#include "monitor/uPrincipal.h"

class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QAction;

namespace quelvo {

class TFSituacao;

// Our logo artwork, drawn at the given size.
QPixmap LogoMonitor(QSize tamanho);
// The notification-area icon.
QPixmap IconeMonitor(int lado);

// The cycle's timer. Its event only posts the tick to the event loop, so the timer goes on firing
// while a tick waits inside an alert, and a tick that is due runs inside that wait; a tick already
// posted and not yet run is not posted twice.
class TTimerCiclo final : public ITimer {
public:
    explicit TTimerCiclo(std::function<void()> tick);

    bool Enabled() const override { return FTimer.isActive(); }
    void SetEnabled(bool enabled) override;
    int Interval() const override { return FTimer.interval(); }
    void SetInterval(int milliseconds) override;

private:
    std::function<void()> FTick;
    QTimer FTimer;
    bool FPostado = false;
};

class TPrincipalView final : public QWidget, public IPrincipalView {
public:
    // `bandeja`: whether a notification area exists (the window then hides itself in it; without
    // one it stays minimised on the task bar, where it can still be found).
    explicit TPrincipalView(bool bandeja);
    ~TPrincipalView() override;

    // The logic that receives the window's events.
    void Liga(TFPrincipal& principal) { FPrincipal = &principal; }

    void SetCaption(std::string_view text) override;
    void SetRazaoSocial(std::string_view text) override;
    void SetCnpj(std::string_view text) override;
    void SetStatus(std::string_view text) override;
    void SetIntervalo(std::string_view text) override;
    void SetImportarHabilitado(bool enabled) override;
    void Esconde() override;
    void Mostra() override;
    void Termina() override;

    // The tray icon's tooltip while the self-update has something to say; empty text gives back
    // the usual one: the health's line once there is one.
    void SetDicaBandeja(std::string_view text);
    // What a pass is doing, over the health's line while it works; empty: the pass ended.
    void SetDicaPasse(std::string_view text);
    const QString& DicaBandeja() const { return FDica; }

    // The health the last tick left: the icon of its state, its line as the tooltip, and a
    // notification when the state turns "com falha" and when it leaves it.
    void MostraSaude(const TSaude& saude);
    const std::optional<TSaude>& Saude() const { return FSaude; }
    // The notifications shown, oldest first.
    const QStringList& Notificacoes() const { return FNotificacoes; }
    // The program whose status report (`--status`) the "Situação" window shows below the state.
    void SetProgramaRelatorio(std::string programa) { FProgramaRelatorio = std::move(programa); }
    // Opens the "Situação" window (the menu's "Situação…") and reads the report.
    void AbreSituacao();
    TFSituacao* Situacao() const { return FSituacao.get(); }

    QSystemTrayIcon* RxTrayIcon1 = nullptr;
    QMenu* PMRxAplication = nullptr;
    QAction* PMSAbrir = nullptr;
    QAction* PMSSituacao = nullptr;
    QAction* Sair1 = nullptr;

    QLabel* Logo;
    QLabel* lbRazaosocial;
    QLabel* edtRazaoSocial;
    QLabel* lbcnpj;
    QLabel* edtCnpj;
    QLabel* lbStatus;
    QPushButton* btnImportar;
    QLabel* lbIntervalo;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void MostraDica();

    bool FBandeja;
    TFPrincipal* FPrincipal = nullptr;
    QString FDica;
    QString FDicaAtualizacao;
    QString FDicaPasse;
    std::optional<TSaude> FSaude;
    QStringList FNotificacoes;
    std::string FProgramaRelatorio;
    std::unique_ptr<TFSituacao> FSituacao;
};

}  // namespace quelvo
