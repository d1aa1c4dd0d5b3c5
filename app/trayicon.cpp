#include "trayicon.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QWidget>

namespace {

// Windows keeps 128 UTF-16 code units of a tooltip, the terminating zero included.
constexpr qsizetype toolTipLimit = 127;

} // namespace

TTrayIcon::TTrayIcon(QObject* parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(QApplication::windowIcon(), this))
    , m_areaAvailable(&QSystemTrayIcon::isSystemTrayAvailable)
{
    m_icon->setObjectName(QStringLiteral("TrayIcon1Area"));
    // With StatusNotifierItem the host's Activate is the click; right and middle
    // buttons arrive as Context and MiddleClick and are left alone.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            queueClick();
    });
    takeIconMouseEvents();
}

TTrayIcon::~TTrayIcon()
{
    // Removed before the process ends, however it ends, so no stale icon stays behind.
    m_icon->hide();
}

bool TTrayIcon::isVisible() const { return m_visible && m_areaAvailable(); }

void TTrayIcon::setVisible(bool visible)
{
    m_visible = visible;
    // Showing a shown icon does nothing in Qt either: never a second icon.
    m_icon->setVisible(visible);
}

void TTrayIcon::setHint(const QString& hint)
{
    m_hint = hint;
    m_toolTip = toolTipFor(hint);
    // Qt shows a tooltip that looks like markup as markup: a path holding "<b>" would
    // lose it and turn bold. Such a text goes as markup that shows it exactly.
    m_icon->setToolTip(
        Qt::mightBeRichText(m_toolTip) ? Qt::convertFromPlainText(m_toolTip, Qt::WhiteSpacePre) : m_toolTip);
}

QString TTrayIcon::toolTipFor(const QString& hint)
{
    QString tip = hint.left(toolTipLimit);
    // Half a character would show as a replacement sign: the cut keeps whole ones.
    if (!tip.isEmpty() && tip.size() < hint.size() && tip.back().isHighSurrogate())
        tip.chop(1);
    return tip;
}

void TTrayIcon::queueClick()
{
    // The handler removes the icon, whose widget is still delivering this event: it
    // runs from the event loop instead. A release after the icon went acts no more.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_visible)
                Q_EMIT Click();
        },
        Qt::QueuedConnection);
}
