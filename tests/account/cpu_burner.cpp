// Burns one processor until killed, holding some private memory, so the
// performance check has a process over its limits.
#include <cstdio>
#include <cstring>
#include <vector>

int main()
{
    std::vector<char> held(8 * 1024 * 1024);
    std::memset(held.data(), 1, held.size());
    std::puts("burning");
    std::fflush(stdout);
    volatile unsigned long spin = 0;
    for (;;)
        spin = spin + held[spin % held.size()];
}
