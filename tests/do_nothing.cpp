// SPDX-FileCopyrightText: 2026 num_comps developers
// SPDX-License-Identifier: MIT
// The yardstick for num_comps's start-up cost: a C++ program that does
// nothing, built with the same options, so that all it runs is the C
// library's own start-up and exit.
int main() {}
