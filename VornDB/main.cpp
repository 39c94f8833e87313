#include <cstdio>

// The studio's window arrives with its view model; until then this entry point only says so.
int main()
{
    std::fputs("VornDB: the studio window is not part of this build yet; use `vorndb`.\n", stderr);
    return 1;
}
