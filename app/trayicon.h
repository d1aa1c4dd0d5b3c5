#pragma once

#include <QObject>
#include <QString>

// The notification-area icon. (First cut: keeps its state; the desktop side follows.)
class TTrayIcon final : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    void setHint(const QString& hint);
    QString hint() const { return m_hint; }

Q_SIGNALS:
    // The left button was released over the icon.
    void Click();

private:
    QString m_hint;
    bool m_visible = false;
};
