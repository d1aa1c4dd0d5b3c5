// The main window's fields and place mapped to the values of the settings file and back;
// the file itself, and when it is written, belong to SettingsFile (settings/).
#pragma once

#include "settings/settingsfile.h"

#include <QList>
#include <QObject>
#include <QString>

class QMainWindow;

// Restores the main window's persistent properties from the settings file (INI text,
// one section named after the window) and hands their values to the file's owner, which
// saves them as they change, at a close and at the end.
class TIniPropStorage final : public QObject
{
    Q_OBJECT
public:
    // A file in the user's folders names the base folder it lies under: the folders
    // missing above it are made at the first save.
    TIniPropStorage(
        QMainWindow* form, QString iniFileName, QString folderBase = QString(), SettingsFile::Timing timing = {});
    ~TIniPropStorage() override;

    // Applies the saved values. Raises "Unable to open file ..." when the file exists
    // but cannot be read, or its file system does not answer within a few seconds; then
    // nothing is applied and nothing is saved in this run.
    void RestoreSession();

    // Stores the current values now, after a successful restore only. Raises like
    // RestoreSession when the file cannot be read; a failed write, or a file system that
    // does not answer within a few seconds, is silent and leaves the file as it was.
    void SaveSession();

    // The save at an end that comes by exit() from anywhere (a lost display or session
    // manager): writes the changes not saved yet, with plain system calls only, waiting a
    // few seconds at most. True when the file holds them.
    bool saveAtExit() noexcept;

    // Whether changes wait to be saved.
    bool savePending() const { return m_file->pending(); }

    SettingsFile& settingsFile() { return *m_file; }

    bool restored() const { return m_restored; }
    // Whether the settings file held the window's place (Left or Top); without it the
    // window stands at the layout's place.
    bool placeSaved() const { return m_placeSaved; }
    // Where the window's place cannot be read, a save writes the place as the restore
    // read it (the layout's when the file had none); the size is saved all the same.
    void setPlaceReadable(bool readable) { m_placeReadable = readable; }
    const QString& iniFileName() const { return m_file->path(); }
    QString sectionName() const;

    // The window's persistent properties, "Component.Property" or a window property
    // alone, separated by ";": by default every row of the table of persistent properties.
    void setSessionProperties(const QString& list) { m_sessionProperties = list; }

    struct Item;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString valueOf(const Item& item) const;
    SessionValues currentValues() const;
    void watchChanges();
    void windowChanged();

    QMainWindow* m_form;
    QString m_sessionProperties;
    bool m_restored = false;
    SettingsFile* m_file;
    QList<Item> m_items;
    bool m_placeReadable;
    bool m_placeSaved = false;
    // The keys of Left and Top with the texts applied at the restore.
    QList<std::pair<QString, QString>> m_placeRead;
};
