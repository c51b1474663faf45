// The window tests run on Qt's offscreen platform unless another one is named, so they need no
// display and never show anything on a developer's screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ResultadoTestes.h"

namespace {

// The offscreen platform cannot raise windows and says so every time; nothing else is hidden.
void FiltraMensagens(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support raise()")) return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(FiltraMensagens);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return quelvo::test::ConcluiTestes(RUN_ALL_TESTS());
}
