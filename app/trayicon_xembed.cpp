// The icon's own mouse events where Qt shows it as an XEmbed widget in the tray host (X11).
#include "trayicon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Qt's XEmbed icon is a widget of its private class QSystemTrayIconSys (checked with
// Qt 6.4, Debian 12's); the StatusNotifierItem icon has no widget. The filter needs the
// name to tell the icon's mouse events from every other widget's: Qt acts on the press
// of a button, where only a left release over the icon may act. Should Qt rename the
// class, the real-X tray test (tests/system/test_tray.sh) fails at its press that is
// dragged off the icon before the release.
bool isXEmbedIcon(const QObject* object)
{
    return object->isWidgetType() && qstrcmp(object->metaObject()->className(), "QSystemTrayIconSys") == 0;
}

} // namespace

void TTrayIcon::takeIconMouseEvents()
{
    // The XEmbed icon reports the press of every button, and a double click once more:
    // its mouse events are taken here, and only a release of the left button acts.
    qApp->installEventFilter(this);
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        || !isXEmbedIcon(watched))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
        if (type == QEvent::MouseButtonRelease) {
            const bool over = static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
            if (m_leftPressed && over)
                queueClick();
            m_leftPressed = false;
        } else {
            m_leftPressed = true;
        }
    }
    return true;
}
