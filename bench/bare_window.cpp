// The baseline for start-up time and memory: a bare Qt Widgets main window, built by
// the same CMake as growmeter. It shows the window and quits when the window is closed.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    // growmeter's window size, so both paint and keep a backing store of the same size.
    window.resize(535, 458);
    window.show();
    return app.exec();
}
