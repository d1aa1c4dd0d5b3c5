// Where a start-up's cost goes: the bare window plus, step by step, what growmeter's main
// window holds, each step keeping the ones before it. The step is WINDOW_STEP:
//   0  the bare window (as bare_window)
//   1  one label of text: fonts are found and loaded, and text laid out
//   2  growmeter's main window layout with its controls and menu bar, its font as growmeter sets it
//   3  the application icon in its six sizes, read as growmeter reads it
//   4  the notification-area icon shown
// See docs/performance.md for how it is run and what it gave.
#include "app/pictures.h"
#include "ui_form1.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    const int step = qEnvironmentVariableIntValue("WINDOW_STEP");
    QApplication app(argc, argv);
    if (step >= 3)
        app.setWindowIcon(applicationIcon());
    QMainWindow window;
    window.resize(535, 458);
    Ui::Form1 ui;
    if (step == 1) {
        auto* label = new QLabel(QStringLiteral("File to monitor:"), &window);
        label->move(8, 35);
        label->adjustSize();
    } else if (step >= 2) {
        ui.setupUi(&window);
        QFont font = window.font();
        font.setPixelSize(11);
        window.setFont(font);
        for (QLabel* label : { ui.Label1, ui.Label2, ui.Label3, ui.Label4 })
            label->adjustSize();
    }
    if (step >= 4)
        (new QSystemTrayIcon(app.windowIcon(), &app))->show();
    window.show();
    return app.exec();
}
