#pragma once

#include "common/filelocations.h"
#include "monitor/statuslog.h"

#include <QColor>
#include <QMainWindow>

#include <memory>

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
    // The settings are read from files.settingsFile as the window is built; results go
    // to files.logFile while "Log results to file" is ticked.
    explicit TForm1(FileLocations files, QWidget* parent = nullptr);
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

    void CheckFile(const QString& path);
    void LogMessage(const QString& message);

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
};
