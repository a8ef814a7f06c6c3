/*
 * Drives the main window as a user, the window system or a timer would, so that its own handlers
 * run.
 */
#include "windowactions.h"

#include "application.h"
#include "main.h"

#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <qpa/qwindowsysteminterface.h>

void startMainWindow()
{
    application()->createForm(MainForm);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

void closeByCloseBox(QWidget& window)
{
    // Synchronous delivery has the close event handled before this returns. The window needs a
    // native handle, so it must have been shown.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
}

void selectRow(int position)
{
    QTreeWidget* list = MainForm->controls().lvTracks;
    QTreeWidgetItem* row = list->topLevelItem(position);
    // visualItemRect gives viewport coordinates, so the click goes to the viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    QVERIFY(row->isSelected());
}

void tickLinkTimer(TMainForm& window)
{
    auto* timer = window.findChild<QTimer*>(QStringLiteral("tmr1"));
    QVERIFY(timer);
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}
