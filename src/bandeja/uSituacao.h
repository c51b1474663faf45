#pragma once
// The monitor's health in tray mode: the notification-area icon of each state (drawn here, each
// state with a mark of its own besides its colour) and the "Situação" window, which shows the
// state with its reason and line, and the status report's facts, read-only, with a button that
// reads them again. Part of the gui library.

#include <functional>
#include <memory>
#include <string>

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "monitor/Saude.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quelvo {

// The tray icon of a state at `lado` pixels: the program's icon with the state's badge in its
// lower right corner: a check mark (em dia), a clock (aguardando), a cross (com falha).
QPixmap IconeSaude(TEstadoSaude estado, int lado);
// The same at the sizes a notification area asks for.
QIcon IconeBandejaSaude(TEstadoSaude estado);

inline constexpr char kTituloSituacao[] = "Situação do Monitor de Promoções Scanntech";
inline constexpr char kTextoLendoSituacao[] = "Lendo a situação do monitor...";

class TFSituacao final : public QWidget {
public:
    // `relatorio` writes the status report's text; it runs on a thread of its own, so a database
    // that does not answer never holds the window or the cycle.
    explicit TFSituacao(std::function<std::string()> relatorio, QWidget* parent = nullptr);
    ~TFSituacao() override;

    // The state shown at the top, as the last tick left it.
    void MostraSaude(const TSaude& saude);
    // Reads the report again (what the refresh button does); nothing while a reading runs.
    void Atualiza();
    // A reading is running.
    bool Lendo() const;

    QLabel* ImgEstado;
    QLabel* LbEstado;
    QLabel* LbLinha;
    QPlainTextEdit* MemoRelatorio;
    QPushButton* BtnAtualizar;

private:
    struct TLeitura;
    void Recebe(const QString& texto);

    std::function<std::string()> FRelatorio;
    std::shared_ptr<TLeitura> FLeitura;
};

}  // namespace quelvo
