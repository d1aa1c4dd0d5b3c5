#pragma once

#include <QObject>

class QKeyEvent;

// Alt with a key that types (Alt+F, Alt+E: what keyboard users press to reach a menu) is
// a command, never text, in every field, as the desktops' own toolkits have it. Installed
// on the application, it drops such key presses before a field sees them. Shortcuts,
// the menu's Alt+M among them, are matched before the key press is delivered and still
// act; menus keep their own letters.
class AltKeyFilter final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Alt held, Ctrl not (Windows reports AltGr as Ctrl+Alt, and AltGr types), and a
    // key that gives text.
    static bool isAltTyping(const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
