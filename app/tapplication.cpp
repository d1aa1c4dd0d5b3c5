#include "tapplication.h"

#include "errortext.h"
#include "exception.h"
#include "guard.h"

namespace {

QMessageBox::StandardButton showErrorBox(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    const int result = box.exec();
    return result == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

}

void handleError(const std::exception& error) noexcept
{
    if (TApplication* app = TApplication::instance()) {
        try {
            app->HandleException(error);
        } catch (...) {
            // Nothing sensible is left to do if the error box itself fails.
        }
    }
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_messageBox(showErrorBox)
{
    setObjectName(QString());
    // Only the main window's close ends the program, never the About window's, nor
    // hiding the main window into the tray.
    setQuitOnLastWindowClosed(false);
    setWindowIcon(QIcon(QStringLiteral(":/growmeter.ico")));
}

void TApplication::setMessageBox(MessageBoxFn fn)
{
    m_messageBox = fn ? std::move(fn) : MessageBoxFn(showErrorBox);
}

QString TApplication::Title() const
{
    return applicationTitle(applicationFilePath());
}

void TApplication::HandleException(const std::exception& error)
{
    if (dynamic_cast<const EAbort*>(&error) || m_halting || m_boxOpen)
        return;
    const auto* known = dynamic_cast<const Exception*>(&error);
    const QString message = known ? known->message() : QString::fromLocal8Bit(error.what());
    m_boxOpen = true;
    const QMessageBox::StandardButton answer = m_messageBox(Title(), errorBoxText(message));
    m_boxOpen = false;
    if (answer != QMessageBox::Ok)
        Halt(0);
}

void TApplication::Halt(int status)
{
    if (m_halting)
        return;
    m_halting = true;
    m_status = status;
    Q_EMIT halted();
    // Leaves every event loop, nested ones (an open dialog) included.
    exit(status);
}

int TApplication::Run()
{
    if (m_halting)
        return m_status;
    const int status = exec();
    return m_halting ? m_status : status;
}
