#pragma once
// The update's status window: a borderless panel with a picture, the waiting text, the progress
// bar and the speed written over it. The update flow only updates it and never shows it. Part of
// the gui library.

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;

namespace quelvo {

inline constexpr char kTextoAguardeAtualizacao[] = "Aguarde Realizando Atualização do Sistema.";

// The frame picture (17 × 64, stretched over the window) and the side picture (290 × 186).
QPixmap MolduraAtualizacao();
QPixmap FiguraAtualizacao();

class TFStatusAtualizacaoAPI final : public QWidget {
public:
    explicit TFStatusAtualizacaoAPI(QWidget* parent = nullptr);

    QLabel* Image1;
    QFrame* Panel1;
    QFrame* Panel2;
    QLabel* Image2;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QLabel* LbStatus;
};

}  // namespace quelvo
