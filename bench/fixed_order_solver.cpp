// The quickest solver the lab can run: it prints the identity order of
// --n jobs at once and ends, so that a run's time is the lab's own (start,
// read, check, evaluate, store). Only the C library, linked statically where
// the toolchain can, to keep its own start-up negligible.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    long n = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--n") == 0) n = std::strtol(argv[i + 1], nullptr, 10);
    if (n < 1 || n > 64) {
        std::fputs("fixed_order_solver: --n 1..64 expected\n", stderr);
        return 2;
    }
    char line[512] = "order";
    std::size_t at = 5;
    for (long j = 0; j < n; ++j) at += static_cast<std::size_t>(std::snprintf(line + at, sizeof line - at, " %ld", j));
    line[at++] = '\n';
    return std::fwrite(line, 1, at, stdout) == at && std::fflush(stdout) == 0 ? 0 : 1;
}
