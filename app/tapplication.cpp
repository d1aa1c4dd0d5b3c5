#include "tapplication.h"

#include "app/pictures.h"
#include "common/errortext.h"
#include "common/exception.h"
#include "platform/platform.h"

#include <QIcon>
#include <QSocketNotifier>
#include <QThread>

namespace {

QMessageBox::StandardButton runErrorBox(const QString& caption, const QString& text)
{
    // The text is shown exactly as it is, on its own lines: a command line or a path in
    // a message is no markup. The box breaks lines at "\n" alone.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok | QMessageBox::Cancel);
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    const int result = box.exec();
    return result == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_messageBox(runErrorBox)
{
    setObjectName(QString());
    // Only the main window's close ends the program, never the About window's, nor
    // hiding the main window into the tray.
    setQuitOnLastWindowClosed(false);
    setWindowIcon(applicationIcon());
    // A log write past the user's file-size limit is dropped like one to a full disk.
    platform::ignoreFileSizeLimitSignal();
    const int requests = platform::watchTerminationRequests();
    if (requests >= 0) {
        auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, requests] {
            platform::acknowledgeTerminationRequests(requests);
            Q_EMIT terminationRequested();
        });
    }
}

void TApplication::setMessageBox(MessageBoxFn fn) { m_messageBox = fn ? std::move(fn) : MessageBoxFn(runErrorBox); }

QString TApplication::Title() const { return applicationTitle(applicationFilePath()); }

void TApplication::HandleException(const std::exception& error)
{
    if (dynamic_cast<const EAbort*>(&error) || m_halting || m_boxOpen)
        return;
    const auto* known = dynamic_cast<const Exception*>(&error);
    const QString message = known ? known->message() : QString::fromLocal8Bit(error.what());
    if (thread()->loopLevel() == 0) {
        // Start-up: the box comes before the next step of it.
        showErrorBox(message);
        return;
    }
    // Qt never re-enters a timer whose handler is still running: a box opened inside
    // the monitoring tick would stop the checks until it closes. The box opens once the
    // failed handler has ended, straight from the event loop.
    m_boxOpen = true;
    QMetaObject::invokeMethod(
        this, [this, message] { showErrorBox(message); }, Qt::QueuedConnection);
}

void TApplication::showErrorBox(const QString& message)
{
    m_boxOpen = true;
    const QMessageBox::StandardButton answer
        = m_halting ? QMessageBox::Ok : m_messageBox(Title(), errorBoxText(message));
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
