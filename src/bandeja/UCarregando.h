#pragma once
// The loading window: a borderless window with a text line and an endlessly moving bar, shown
// while a long operation runs on the user-interface thread. Part of the gui library.

#include <QTimer>
#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;

namespace quelvo {

class TFCarregando final : public QWidget {
public:
    explicit TFCarregando(QWidget* parent = nullptr);

    // One event of the moving bar: 5 more, capped at 100; from 100 back to 1.
    static int ProximaPosicao(int posicao);

    // The animation's event; the bar's next position, painted at once.
    void Timer1Timer();

    QFrame* Panel1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quelvo
