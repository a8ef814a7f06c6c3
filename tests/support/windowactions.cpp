#include "windowactions.h"

#include "application.h"
#include "main.h"

#include <QTest>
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
