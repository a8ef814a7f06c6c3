#include "windowactions.h"

#include "application.h"
#include "main.h"

#include <QTest>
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
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
}

void selectRow(int position)
{
    QTreeWidget* list = MainForm->controls().lvTracks;
    QTreeWidgetItem* row = list->topLevelItem(position);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    QVERIFY(row->isSelected());
}
