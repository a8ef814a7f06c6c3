/*
 * A window not exposed in time fails the running test through QVERIFY.
 */
#include "mainwindow.h"

#include "application.h"
#include "main.h"

#include <QTest>

void startMainWindow()
{
    application()->createForm(MainForm);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}
