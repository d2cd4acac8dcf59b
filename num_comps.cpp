// SPDX-FileCopyrightText: 2026 num_comps developers
// SPDX-License-Identifier: MIT
// num_comps: print the remainder of 12 divided by 3 as one decimal line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main()
{
    const std::int32_t dividend = 12;
    const std::int32_t divisor = 3;
    const std::int32_t remainder = dividend % divisor;

    // A line that never arrived must not look like success. stdout is
    // buffered, so a full disk or a closed descriptor often shows only at
    // the flush, and a deferred error only at the close; check each step.
    if (std::printf("%d\n", remainder) < 0 || std::fflush(stdout) != 0 ||
        std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
        // If stderr is gone as well there is no one left to tell; the exit
        // status still says it.
        (void)std::fprintf(stderr, "num_comps: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
