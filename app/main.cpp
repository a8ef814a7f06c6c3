#include "application.h"
#include "program.h"

int main(int, char* argv[])
{
    // The program takes no arguments: Qt sees the program's name alone.
    int argumentCount = 1;
    TApplication application(argumentCount, argv);
    startProgram(application);
    return application.run();
}
