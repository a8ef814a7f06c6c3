#pragma once

#include "application.h"
#include "program.h"

#include <QTest>

// A Qt Test main that runs the tests inside the program's own application
// object, titled as the program titles it.
#define RANKSCOUT_TEST_MAIN(TestClass)                                                                                 \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TApplication application(argc, argv);                                                                          \
        application.setTitle(programTitle());                                                                          \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
