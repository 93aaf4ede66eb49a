// Test-only program: writes one line to each global channel (unless given "quiet") and exits, so that the
// channels' files and standard output can be checked from outside the process.

#include <cstring>

#include "code/debug/logs.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "quiet") == 0)
        return 0;
    debug::stream << "stream " << 1 << "\n";
    debug::errstream << "errstream " << 2u << "\n";
    debug::out1 << "out1 " << 0.5 << "\n";
    debug::stream << "stream again\n";
    return 0;
}
