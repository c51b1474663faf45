#pragma once
// The alert window: a borderless, centred window that sizes itself to its message, with two
// buttons whose captions depend on the kind of alert, or no buttons and the Esc hint. Part of the
// gui library; business code reaches it through IUserInterface.

#include <QDialog>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "platform/ui/UserInterface.h"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace quelvo {

inline constexpr int kLarguraMinimaAlerta = 406;
inline constexpr int kAlturaMinimaAlerta = 136;

// The frame artwork shared by the alert and the loading window (17 × 64, stretched).
QPixmap MolduraJanela();

// The client size of an alert for `mensagem` drawn in `fonte` on a screen of `tela`: the text
// (blanks and control characters at both ends removed) word-wrapped at half the screen width,
// plus 16 × 50, at least 406 × 136.
QSize TamanhoAlerta(const QString& mensagem, const QFont& fonte, QSize tela);

class TFAlerta final : public QDialog {
public:
    explicit TFAlerta(QWidget* parent = nullptr);

    // Sizes and centres the window for the message, sets up the buttons or the Esc hint of the
    // kind and puts the message in place; the window is shown afterwards.
    void Prepara(const QString& mensagem, TTipoAlerta tipo, const QString& captionConfirmar,
                 const QString& captionCancelar);

    // True only when the confirm button closed the window.
    bool Resposta = false;
    // The key that closes the window.
    QString Tecla;
    TTipoAlerta TipoAlerta = TTipoAlerta::TAPressioneESC;

    QFrame* Panel2;
    QLabel* texto;
    QWidget* GridPanel1;
    QPushButton* BtnConfirmar;
    QPushButton* BtnCancelar;
    QLabel* Label2;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's keyboard preview: true when the key was handled here.
    bool TrataTecla(QKeyEvent* event);
    // Places the panel, the text, the button row and the hint for the window's size.
    void Dispoe();
    void BtnConfirmarClick();
    void BtnCancelarClick();
};

}  // namespace quelvo
