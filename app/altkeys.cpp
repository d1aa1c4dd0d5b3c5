#include "altkeys.h"

#include <QKeyEvent>
#include <QWidget>

bool AltKeyFilter::isAltTyping(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!(modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool AltKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isAltTyping(static_cast<QKeyEvent*>(event)))
        return false;
    // Only what edits text: the fields take input methods, menus and buttons do not.
    const auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}
