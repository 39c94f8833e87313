/*
 * Hands the command line to VornDBMain and returns its result.
 */
#include "VornDB/App/VornDBMain.h"

int main(int argc, char **argv)
{
    return vorndb::VornDBMain::main(argc, argv);
}
