#pragma once

#include "application.h"
#include "program.h"

#include <QTemporaryDir>
#include <QTest>

// A Qt Test main that runs the tests inside the program's own application
// object, titled as the program titles it. The program runs from an empty folder
// of its own, so no test reads or writes a user file beside the test binary.
#define RANKSCOUT_TEST_MAIN(TestClass)                                                                                 \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TApplication application(argc, argv);                                                                          \
        application.setTitle(programTitle());                                                                          \
        QTemporaryDir programFolder;                                                                                   \
        if (!programFolder.isValid())                                                                                  \
            return 1;                                                                                                  \
        application.setExeName(programFolder.filePath(QStringLiteral("rankscout")));                                   \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
