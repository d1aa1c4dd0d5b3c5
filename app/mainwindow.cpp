#include "mainwindow.h"
#include "ui_form1.h"

#include "app/aboutwindow.h"
#include "app/altkeys.h"
#include "app/anchors.h"
#include "app/guard.h"
#include "app/inipropstorage.h"
#include "app/onelinefield.h"
#include "app/tapplication.h"
#include "app/trayicon.h"
#include "monitor/checkcycle.h"
#include "monitor/commandrunner.h"
#include "monitor/logfilewriter.h"
#include "settings/windowplacement.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <limits>

namespace {

constexpr quint32 goodColor = 0x008000;
constexpr quint32 badColor = 0x0000FF;

// How long the end of the program waits for log entries still queued for a file system
// that does not answer.
constexpr int lastWritesTimeoutMs = 2000;

// The window that an exit() from outside the event loop saves; null once it has gone.
TForm1* formAtExit = nullptr;

// Form1's place in resources/form1.ui (its geometry's x and y): uic keeps only the size
// of a top-level window.
constexpr QPoint designPosition(691, 142);

// Room for the window manager's frame, which is known only once the window is shown:
// a title bar and borders as large as common desktops draw them.
constexpr QMargins assumedFrame(8, 40, 8, 8);

// MenuItem2's text in resources/form1.ui, which the item reads again once monitoring stops.
const QString startMonitoringText = QStringLiteral("Start Monitoring");
const QString stopMonitoringText = QStringLiteral("Stop Monitoring");

// Colours are written 0x00BBGGRR.
QColor fromBgr(quint32 color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

} // namespace

TForm1::TForm1(FileLocations files, QWidget* parent, FileQuery::Probe probe, SettingsFile::Timing settingsTiming)
    : QMainWindow(parent)
    , Timer1(new QTimer(this))
    , TrayIcon1(nullptr)
    , IniPropStorage1(nullptr)
    , ui(std::make_unique<Ui::Form1>())
    , Process1(new TProcess(this))
    , m_files(std::move(files))
    , m_logFile(std::make_unique<LogFileWriter>())
{
    ui->setupUi(this);
    // The controls are anchored against the layout's client area: the window's size in
    // the layout less the menu bar's height there, both as setupUi has just set them.
    const QSize designClientSize = size() - QSize(0, ui->MainMenu1->height());
    // The layout places the window, not centred.
    move(designPosition);
    // The layout is in pixels, so its text is too: a point size would outgrow the
    // fixed places of the controls on screens of higher resolution.
    QFont textFont = font();
    textFont.setPixelSize(11);
    setFont(textFont);
    for (QLabel* label : { ui->Label1, ui->Label2, ui->Label3, ui->Label4 })
        label->adjustSize();
    // Check boxes keep their layout width unless their text needs more.
    for (QCheckBox* box : { ui->CheckBox1, ui->CheckBox2 })
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());

    auto* anchors = new Anchors(ui->centralwidget, designClientSize);
    using A = Anchors;
    for (QWidget* w : std::initializer_list<QWidget*> {
             ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->SpinEdit1, ui->CheckBox1, ui->CheckBox2 })
        anchors->anchor(w, A::Left | A::Top);
    anchors->anchor(ui->Edit1, A::Left | A::Top | A::Right);
    anchors->anchor(ui->Edit2, A::Left | A::Top | A::Right);
    anchors->anchor(ui->Button1, A::Top | A::Right);
    anchors->anchor(ui->Memo1, A::Left | A::Top | A::Right | A::Bottom);

    // The verdict colours belong to the window's own background; the menu bar keeps
    // the desktop's colour.
    QPalette menuPalette = ui->MainMenu1->palette();
    menuPalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    ui->MainMenu1->setPalette(menuPalette);
    ui->centralwidget->setAutoFillBackground(false);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Process1->setObjectName(QStringLiteral("Process1"));
    // A line edit keeps 32767 characters unless told otherwise: a longer path or
    // command would be cut without a word, launched cut and saved cut.
    for (QLineEdit* edit : { ui->Edit1, ui->Edit2 }) {
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setValidator(new OneLineValidator(edit));
    }

    connect(ui->Button1, &QPushButton::clicked, this, guardedSlot(this, &TForm1::Button1Click));
    connect(ui->MenuItem2, &QAction::triggered, this, guardedSlot(this, &TForm1::MenuItem2Click));
    connect(ui->MenuItem3, &QAction::triggered, this, guardedSlot(this, &TForm1::MenuItem3Click));
    connect(ui->MenuItem4, &QAction::triggered, this, guardedSlot(this, &TForm1::MenuItem4Click));
    connect(ui->MenuItem5, &QAction::triggered, this, guardedSlot(this, &TForm1::MenuItem5Click));
    connect(ui->MenuItem7, &QAction::triggered, this, guardedSlot(this, &TForm1::MenuItem7Click));
    connect(Timer1, &QTimer::timeout, this, guardedSlot(this, &TForm1::Timer1Timer));
    m_checks = new CheckCycle(Timer1, this, std::move(probe));
    // An answer may come outside any tick: its errors go where a tick's would.
    connect(m_checks, &CheckCycle::found, this,
        [this](const FileState& found) { guarded([&] { applyCheck(checkGrowth(found, LastSize)); }); });
    if (TApplication* app = TApplication::instance()) {
        connect(app, &TApplication::halted, m_checks, &CheckCycle::stop);
        // A shutdown, a closed terminal or Ctrl+C: closed as by the window's close button.
        connect(app, &TApplication::terminationRequested, this, &QWidget::close);
        // A session manager about to end the session may not let us close.
        connect(app, &QGuiApplication::commitDataRequest, this, &TForm1::saveSettingsQuietly);
    }

    m_separators = userSeparators();
    // Alt and a letter that is no shortcut never types into a field.
    qApp->installEventFilter(new AltKeyFilter(this));

    // The icon comes up as soon as the layout is loaded, before the window is shown.
    TrayIcon1 = new TTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    connect(TrayIcon1, &TTrayIcon::Click, this, guardedSlot(this, &TForm1::TrayIcon1Click));
    TrayIcon1->setVisible(true);

    IniPropStorage1 = new TIniPropStorage(this, m_files.settingsFile, m_files.settingsBase, std::move(settingsTiming));
    IniPropStorage1->setObjectName(QStringLiteral("IniPropStorage1"));
    guarded([this] { IniPropStorage1->RestoreSession(); });
    placeOnScreens();

    static const bool exitHookInstalled = std::atexit(&TForm1::saveAtProcessExit) == 0;
    if (exitHookInstalled)
        formAtExit = this;
}

TForm1::~TForm1()
{
    if (formAtExit == this)
        formAtExit = nullptr;
    Timer1->stop();
    // No event loop is left to show an error in: a settings file that cannot be read now
    // keeps what it held.
    if (!m_closeSaved)
        saveSettingsQuietly();
    // The fields go before the storage does: nothing may render them from here on.
    removeEventFilter(IniPropStorage1);
    m_logFile->flush(std::chrono::milliseconds(lastWritesTimeoutMs));
}

void TForm1::saveSettingsQuietly()
{
    try {
        IniPropStorage1->SaveSession();
    } catch (...) { }
}

void TForm1::saveAtProcessExit()
{
    TForm1* form = formAtExit;
    if (!form)
        return;
    formAtExit = nullptr;
    // exit() is already destroying static objects, Qt's among them: the widgets are not
    // read any more, only the values the storage took at their last change.
    if (!form->m_closeSaved)
        form->IniPropStorage1->saveAtExit();
    form->m_logFile->flush(std::chrono::milliseconds(lastWritesTimeoutMs));
}

bool TForm1::checkPending() const { return m_checks->pending(); }

bool TForm1::flushLogFile(int timeoutMs) const { return m_logFile->flush(std::chrono::milliseconds(timeoutMs)); }

void TForm1::setAboutWindow(TFormAbout* about)
{
    m_about = about;
    // A shortcut acts only while a widget holding its action is visible: with the
    // main window in the tray, the About window must hold the menu's actions too.
    about->addActions(ui->MenuItem1->actions());
}

void TForm1::Button1Click()
{
    // Built for each use and gone with it: nothing of it (its completion list, say) can
    // outlive the closing, and a start that never browses never pays for it.
    QFileDialog OpenDialog1(
        this, QStringLiteral("Open existing file"), m_browseFolder.isEmpty() ? QDir::currentPath() : m_browseFolder);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1.setFileMode(QFileDialog::AnyFile);
    if (OpenDialog1.exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog1.selectedFiles();
    if (files.isEmpty())
        return;
    ui->Edit1->setText(QDir::toNativeSeparators(files.first()));
    m_browseFolder = QFileInfo(files.first()).absolutePath();
}

void TForm1::MenuItem2Click()
{
    LastSize = 0;
    if (ui->MenuItem2->text() == startMonitoringText) {
        m_checks->start(std::chrono::seconds(ui->SpinEdit1->value()));
        ui->MenuItem2->setText(stopMonitoringText);
    } else {
        m_checks->stop();
        ui->MenuItem2->setText(startMonitoringText);
    }
}

void TForm1::MenuItem3Click() { TApplication::instance()->Halt(1); }

void TForm1::MenuItem4Click()
{
    if (m_about)
        m_about->toggle();
}

void TForm1::MenuItem5Click() { RunCommand(*Process1, ui->Edit2->text()); }

void TForm1::MenuItem7Click()
{
    TrayIcon1->setHint(QLatin1Char('[') + ui->Edit1->text() + QLatin1Char(']'));
    TrayIcon1->setVisible(true);
    if (TrayIcon1->isVisible()) {
        hide();
        return;
    }
    // No notification area holds the icon: a hidden window could not be reached again,
    // a minimised one comes back from the taskbar or dock.
    m_minimisedForTray = true;
    showMinimized();
}

void TForm1::TrayIcon1Click()
{
    // A notification area that came after a minimise may bring the window back too.
    m_minimisedForTray = false;
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    TrayIcon1->setVisible(false);
}

void TForm1::Timer1Timer() { CheckFile(ui->Edit1->text()); }

void TForm1::CheckFile(const QString& path) { m_checks->check(path); }

void TForm1::applyCheck(const CheckResult& result)
{
    LogMessage(result.message);
    if (!result.verdict)
        return;
    showVerdict(*result.verdict);
    if (*result.verdict == Verdict::Bad && ui->CheckBox2->isChecked())
        RunCommand(*Process1, ui->Edit2->text());
    LastSize = result.size;
}

void TForm1::showVerdict(Verdict verdict)
{
    const bool good = verdict == Verdict::Good;
    showVerdictColor(good ? goodColor : badColor);
    setWindowTitle(good ? QStringLiteral("GOOD :)") : QStringLiteral("BAD :("));
}

void TForm1::LogMessage(const QString& message)
{
    const QString line = logLine(QDateTime::currentDateTime(), m_separators, message);
    ui->Memo1->document().appendEntry(line);
    if (ui->CheckBox1->isChecked())
        m_logFile->append(m_files.logFile, m_files.logBase, (line + QStringLiteral("\r\n")).toUtf8());
}

void TForm1::placeOnScreens()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const WindowPlacement saved { x(), y(), width(), height() };
    WindowPlacement usable = usableWindowPlacement(saved, screens, assumedFrame);
    // The layout's place is meant for a large screen: on a small or scaled one the window
    // is moved to be whole on the screen that shows most of it. A place the user saved stays.
    if (!IniPropStorage1->placeSaved()) {
        // Its place is the frame's corner, its size the inside of the frame.
        const QRect outer(usable.left, usable.top, usable.width + assumedFrame.left() + assumedFrame.right(),
            usable.height + assumedFrame.top() + assumedFrame.bottom());
        const qsizetype most = screenHoldingMost(outer, screens);
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (most >= 0)
            usable = wholeOnScreen(usable, assumedFrame, screens[most]);
        else if (primary)
            usable = wholeOnScreen(usable, assumedFrame, primary->availableGeometry());
    }
    if (usable == saved)
        return;
    resize(usable.width, usable.height);
    move(usable.left, usable.top);
}

void TForm1::showVerdictColor(quint32 color)
{
    // Painted here rather than set as the window's palette: every new palette gives the
    // style's cached pixmaps of the controls new keys, and with a colour that changes at
    // every other check that cache grew for as long as the program ran.
    const QColor verdict = fromBgr(color);
    if (verdict == m_verdictColor)
        return;
    m_verdictColor = verdict;
    update();
}

void TForm1::paintEvent(QPaintEvent* event)
{
    if (m_verdictColor.isValid())
        QPainter(this).fillRect(event->rect(), m_verdictColor);
    QMainWindow::paintEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    bool saved = false;
    guarded([&] {
        IniPropStorage1->SaveSession();
        saved = true;
    });
    if (!saved) {
        // The settings file could not be read: the window stays open.
        event->ignore();
        return;
    }
    m_closeSaved = true;
    event->accept();
    QCoreApplication::exit(0);
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        m_separators = userSeparators();
    // Back from the taskbar after a minimise in place of the tray: as after a click on
    // the icon, the icon goes.
    if (event->type() == QEvent::WindowStateChange && m_minimisedForTray && !isMinimized()) {
        m_minimisedForTray = false;
        TrayIcon1->setVisible(false);
    }
    QMainWindow::changeEvent(event);
}
