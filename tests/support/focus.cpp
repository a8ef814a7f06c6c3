/*
 * Walks Qt's focus chain once round, start itself included, and names the visible, enabled widgets
 * that accept Tab.
 */
#include "focus.h"

#include <QWidget>

QStringList tabChain(QWidget* start)
{
    QStringList names;
    QWidget* widget = start;
    do {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            names << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    return names;
}
