/*
 * Passes the command line to runProgram and exits with its status.
 */
#include "app/p_tavrix.h"

int main(int argc, char* argv[])
{
    return runProgram(argc, argv);
}
