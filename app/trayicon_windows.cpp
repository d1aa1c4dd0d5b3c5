// Windows' notification area reports a click itself (QSystemTrayIcon::Trigger): the icon
// has no widget whose mouse events would need taking.
#include "trayicon.h"

void TTrayIcon::takeIconMouseEvents() { }

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) { return QObject::eventFilter(watched, event); }
