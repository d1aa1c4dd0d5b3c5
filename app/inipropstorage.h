#pragma once

#include <QObject>

class QMainWindow;

// Saves and restores the main window's persistent properties in the INI file
// beside the executable. (First cut: stores nothing yet.)
class TIniPropStorage final : public QObject
{
    Q_OBJECT
public:
    explicit TIniPropStorage(QMainWindow* form);

    void RestoreSession();
    void SaveSession();

    bool restored() const { return m_restored; }

private:
    QMainWindow* m_form;
    bool m_restored = false;
};
