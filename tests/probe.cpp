// SPDX-FileCopyrightText: 2026 num_comps developers
// SPDX-License-Identifier: MIT
// What the hardening flags do, shown on code that needs them: num_comps
// itself has no local array to guard, and no frame past a page. This is
// compiled with the same flags as num_comps, into an object that the
// hardening test disassembles.

// Defined nowhere: the compiler cannot see what it does with the array,
// so the array and its guard must stay.
void num_comps_probe_fill(char *buffer);

// A 64 KiB frame, past any guard page, holding an array whose address
// escapes: the stack protector puts a canary beside it, and stack clash
// protection touches each page of the frame as it grows.
void num_comps_probe()
{
    char buffer[1 << 16];
    num_comps_probe_fill(buffer);
}
