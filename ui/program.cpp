#include "program.h"

#include "account.h"
#include "application.h"
#include "login.h"
#include "main.h"
#include "track.h"

#include <QIcon>

QString programTitle()
{
    return QStringLiteral("岚石鹿关键词跟踪助手");
}

void startProgram(TApplication& application)
{
    application.setTitle(programTitle());

    QIcon icon;
    for (const char* size : {"16", "32", "48"})
        icon.addFile(QStringLiteral(":/icons/rankscout-%1.png").arg(QLatin1String(size)));
    application.setWindowIcon(icon);

    application.createForm(MainForm);
    // Created like the main window, and never shown: each opening of a dialog
    // builds a fresh one.
    application.createForm(TrackForm);
    application.createForm(LoginForm);
    application.createForm(NewAccountForm);
}
