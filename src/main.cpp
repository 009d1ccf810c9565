/*
 * Sets the graphics defaults, then returns runApp's result as the exit code.
 */
#include "AppBootstrap.h"

int main(int argc, char **argv)
{
    applyGraphicsDefaults();
    return runApp(argc, argv);
}
