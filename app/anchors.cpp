#include "anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget* parent, QSize designSize)
    : QObject(parent)
    , m_parent(parent)
    , m_design(designSize)
{
    parent->installEventFilter(this);
}

void Anchors::anchor(QWidget* control, int edges) { m_items.append({ control, control->geometry(), edges }); }

void Anchors::apply()
{
    const int dw = m_parent->width() - m_design.width();
    const int dh = m_parent->height() - m_design.height();
    for (const Item& item : std::as_const(m_items)) {
        QRect r = item.design;
        if (item.edges & Right) {
            if (item.edges & Left)
                r.setWidth(r.width() + dw);
            else
                r.moveLeft(r.left() + dw);
        }
        if (item.edges & Bottom) {
            if (item.edges & Top)
                r.setHeight(r.height() + dh);
            else
                r.moveTop(r.top() + dh);
        }
        item.control->setGeometry(r);
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}
