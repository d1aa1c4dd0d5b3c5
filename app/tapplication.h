#pragma once

#include <QApplication>
#include <QMessageBox>

#include <functional>

// The application object: the event loop, the one error handler with its box, and
// the immediate end with a given exit status that still runs the clean-up.
class TApplication final : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    static TApplication* instance() { return static_cast<TApplication*>(QCoreApplication::instance()); }

    QString Title() const;

    // Shows the error box for an error that ended a handler. Never a second box on
    // top of an open (or due) one: an error that arrives meanwhile is dropped.
    void HandleException(const std::exception& error);

    // Ends at once with the status: no further handler or timer tick runs, and the
    // windows are destroyed on the way out.
    void Halt(int status);

    // Runs the event loop, unless a halt came before it.
    int Run();

    bool halting() const { return m_halting; }

    // How the box is shown; tests may answer it themselves. An empty function
    // brings back the real box.
    using MessageBoxFn = std::function<QMessageBox::StandardButton(const QString& caption, const QString& text)>;
    void setMessageBox(MessageBoxFn fn);
    const MessageBoxFn& messageBox() const { return m_messageBox; }

Q_SIGNALS:
    // Emitted when a halt begins, so windows can stop their timers at once.
    void halted();

    // The system asks the program to end (a shutdown, its terminal closing, Ctrl+C).
    void terminationRequested();

private:
    void showErrorBox(const QString& message);

    MessageBoxFn m_messageBox;
    bool m_boxOpen = false;
    bool m_halting = false;
    int m_status = 0;
};
