#include "trayicon.h"

TTrayIcon::TTrayIcon(QObject* parent)
    : QObject(parent)
{
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::setVisible(bool visible)
{
    m_visible = visible;
}

void TTrayIcon::setHint(const QString& hint)
{
    m_hint = hint;
}
