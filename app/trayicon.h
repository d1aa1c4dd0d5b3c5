#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;

// The notification-area icon: at most one icon, a tooltip of at most 127 UTF-16 code
// units, and one Click per release of the left button over it, whichever protocol
// (XEmbed or StatusNotifierItem) Qt talks to the notification area.
class TTrayIcon final : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Reads no while the notification area does not hold the icon, also after it
    // refused it.
    bool isVisible() const;
    void setVisible(bool visible);
    QString hint() const { return m_hint; }
    void setHint(const QString& hint);

    // The tooltip the notification area shows, as the user reads it; empty for none.
    QString toolTip() const { return m_toolTip; }
    static QString toolTipFor(const QString& hint);

    // Whether a notification area takes the icon; tests give their own.
    void setAreaCheck(std::function<bool()> areaAvailable) { m_areaAvailable = std::move(areaAvailable); }

Q_SIGNALS:
    // The left button was released over the icon.
    void Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Per system (trayicon_xembed.cpp, trayicon_windows.cpp): how a click on the icon is seen.
    void takeIconMouseEvents();
    void queueClick();

    QSystemTrayIcon* m_icon;
    std::function<bool()> m_areaAvailable;
    QString m_hint;
    QString m_toolTip;
    bool m_visible = false;
    bool m_leftPressed = false;
};
