// SPDX-FileCopyrightText: 2026 num_comps developers
// SPDX-License-Identifier: MIT
// num_comps: print the remainder of 12 divided by 3 as one decimal line.
//
// The C headers, not <cstdio> and the rest: the program is built against
// musl's headers, and libstdc++'s <c...> wrappers, configured for glibc,
// do not compile against them.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main()
{
    const int32_t dividend = 12;
    const int32_t divisor = 3;
    const int32_t remainder = dividend % divisor;

    // A line that never arrived must not look like success. stdout is
    // buffered, so a full disk or a closed descriptor often shows only at
    // the flush, and a deferred error only at the close; check each step.
    if (printf("%d\n", remainder) < 0 || fflush(stdout) != 0 || ferror(stdout) != 0 ||
        fclose(stdout) != 0) {
        // If stderr is gone as well there is no one left to tell; the exit
        // status still says it.
        (void)fprintf(stderr, "num_comps: write error: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
