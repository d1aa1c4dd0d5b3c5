#pragma once

#include "common/filelocations.h"
#include "monitor/checkfile.h"
#include "monitor/filequery.h"
#include "monitor/statuslog.h"
#include "settings/settingsfile.h"

#include <QColor>
#include <QMainWindow>

#include <memory>

class CheckCycle;
class LogFileWriter;
class QTimer;
class TFormAbout;
class TIniPropStorage;
class TProcess;
class TTrayIcon;

namespace Ui {
class Form1;
}

// The main window: the fields, the status log view, the menu and the handlers
// behind them. Handlers read the controls, call the core and write the controls.
class TForm1 final : public QMainWindow
{
    Q_OBJECT
public:
    // The settings are read from files.settingsFile as the window is built, and saved
    // there as they change (timed by `settingsTiming`; empty for the real clock); results
    // go to files.logFile while "Log results to file" is ticked. The probe is what a check
    // asks the file system, on a thread of its own.
    explicit TForm1(FileLocations files, QWidget* parent = nullptr, FileQuery::Probe probe = probeFile,
        SettingsFile::Timing settingsTiming = {});
    ~TForm1() override;

    // The About window is created after this one; it is reached through this.
    void setAboutWindow(TFormAbout* about);

    void Button1Click(); // "..." beside the file field
    void MenuItem2Click(); // "Start Monitoring" / "Stop Monitoring", F2
    void MenuItem3Click(); // "Exit (halt)", F10
    void MenuItem4Click(); // "About", F1
    void MenuItem5Click(); // "Execute Command", F3
    void MenuItem7Click(); // "Put In Tray", F4
    void Timer1Timer();
    void TrayIcon1Click();

    // Sends the file's query; the check ends when it answers, however late. A check
    // that finds the last query still out ends as a file not found (CheckCycle).
    void CheckFile(const QString& path);
    void LogMessage(const QString& message);

    // Whether a check waits for the file system's answer.
    bool checkPending() const;

    // Waits, at most the timeout, until the log file has every entry so far.
    bool flushLogFile(int timeoutMs) const;

    // Saves the settings now, errors dropped: for a session's end or the loss of the
    // display, when nobody is left to read an error box.
    void saveSettingsQuietly();

    // The size seen at the last check that found the file.
    qint64 LastSize = 0;

    QTimer* Timer1;
    TTrayIcon* TrayIcon1;
    TIniPropStorage* IniPropStorage1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const std::unique_ptr<Ui::Form1> ui;
    TProcess* Process1;

    // Qt ends the process with exit() when the X display goes away: what changed in the
    // last moment before it, not saved yet, is saved on the way out.
    static void saveAtProcessExit();
    // The end of a check, in the order of TForm1::CheckFile: the log line, the colour and
    // title, the command, and last the size seen, which a command that cannot be
    // started leaves as it was.
    void applyCheck(const CheckResult& result);
    void showVerdict(Verdict verdict);
    void showVerdictColor(quint32 color);
    void placeOnScreens();

    const FileLocations m_files;
    TFormAbout* m_about = nullptr;
    // The last verdict's colour; invalid before the first verdict.
    QColor m_verdictColor;
    // Where the browse dialog opens: empty for the current folder.
    QString m_browseFolder;
    Separators m_separators;
    bool m_closeSaved = false;
    CheckCycle* m_checks = nullptr;
    // Put In Tray minimised the window, as no notification area took the icon.
    bool m_minimisedForTray = false;
    std::unique_ptr<LogFileWriter> m_logFile;
};
