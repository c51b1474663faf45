#pragma once
// The monitor's health in tray mode: the notification-area icon of each state (drawn here, each
// state with a mark of its own besides its colour) and the "Situação" window, which shows the
// state with its reason and line, and the status report's facts, read-only, with a button that
// reads them again. Part of the gui library.

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "monitor/Saude.h"

class QLabel;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QTimer;

namespace quelvo {

// The tray icon of a state at `lado` pixels: the program's icon with the state's badge in its
// lower right corner: a check mark (em dia), a clock (aguardando), a cross (com falha).
QPixmap IconeSaude(TEstadoSaude estado, int lado);
// The same at the sizes a notification area asks for.
QIcon IconeBandejaSaude(TEstadoSaude estado);

inline constexpr char kTituloSituacao[] = "Situação do Monitor de Promoções Scanntech";
inline constexpr char kTextoLendoSituacao[] = "Lendo a situação do monitor...";
// The longest wait for the report, which ends itself within about 10 s.
inline constexpr int kLimiteSituacaoMs = 30000;

class TFSituacao final : public QWidget {
public:
    // `programa`: the monitor program, whose status report (`programa --status`) the window shows;
    // it runs as a process of its own, so that neither a database that does not answer nor the
    // report's reading of the time zone touches the monitor's cycle.
    explicit TFSituacao(QString programa, QWidget* parent = nullptr);
    ~TFSituacao() override;

    // The state shown at the top, as the last tick left it.
    void MostraSaude(const TSaude& saude);
    // Reads the report again (what the refresh button does); nothing while a reading runs.
    void Atualiza();
    // A reading is running.
    bool Lendo() const;
    // Shows a report's text (the end of a reading).
    void MostraRelatorio(const QString& texto);

    QLabel* ImgEstado;
    QLabel* LbEstado;
    QLabel* LbLinha;
    QPlainTextEdit* MemoRelatorio;
    QPushButton* BtnAtualizar;

private:
    QString FPrograma;
    QProcess* FProcesso;
    QTimer* FLimite;
};

}  // namespace quelvo
