// Where the settings are restored at start and saved at the end: the main window's
// fields and place, to and from the settings file (settings/ holds the file's format).
#pragma once

#include "settings/settingsfile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QMainWindow;

// Saves and restores the main window's persistent properties in the settings file
// (INI text, one section named after the window). It reads the file anew on each call
// and keeps nothing of it in between.
class TIniPropStorage final : public QObject
{
    Q_OBJECT
public:
    // A file in the user's folders names the base folder it lies under: the folders
    // missing above it are made at the first save.
    TIniPropStorage(QMainWindow* form, QString iniFileName, QString folderBase = QString());
    ~TIniPropStorage() override;

    // Applies the saved values. Raises "Unable to open file ..." when the file exists
    // but cannot be read, or its file system does not answer within a few seconds; then
    // nothing is applied and no later save happens.
    void RestoreSession();

    // Stores the current values, after a successful restore only. Raises like
    // RestoreSession when the file cannot be read; a failed write, or a file system that
    // does not answer within a few seconds, is silent and leaves the file as it was.
    void SaveSession();

    // The save at an end that comes by exit() from anywhere (a lost display or session
    // manager): it writes what the values rendered to at their last change, with plain
    // system calls only, waiting a few seconds at most. True when the file holds them.
    bool saveAtExit() noexcept;

    // Whether the values changed since the file last got them.
    bool exitSavePending() const { return m_exitSave->pending(); }

    bool restored() const { return m_restored; }
    // Whether the settings file held the window's place (Left or Top); without it the
    // window stands at the layout's place.
    bool placeSaved() const { return m_placeSaved; }
    // Where the window's place cannot be read, a save writes the place as the restore
    // read it (the layout's when the file had none); the size is saved all the same.
    void setPlaceReadable(bool readable) { m_placeReadable = readable; }
    const QString& iniFileName() const { return m_iniFileName; }
    QString sectionName() const;

    // The window's persistent properties, "Component.Property" or a window property
    // alone, separated by ";".
    void setSessionProperties(const QString& list) { m_sessionProperties = list; }

    struct Item;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SessionValues currentValues(const QList<Item>& items) const;
    void watchChanges();
    // Renders the file's bytes for the values shown now, onto the file as last read or written.
    void prepareExitSave();

    QMainWindow* m_form;
    QString m_iniFileName;
    QString m_folderBase;
    QString m_sessionProperties;
    bool m_restored = false;
    std::unique_ptr<SettingsDisk> m_disk;
    std::unique_ptr<ExitSave> m_exitSave;
    IniImage m_image;
    QList<Item> m_items;
    bool m_placeReadable;
    bool m_placeSaved = false;
    // The keys of Left and Top with the texts applied at the restore.
    QList<std::pair<QString, QString>> m_placeRead;
};
