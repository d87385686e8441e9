// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks compare against a baseline in the same process; interleaving the runs keeps machine
// noise from favouring either side. Medians are what the reports quote.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#define BALLCHAIN_BENCHMARK_MAIN()                                                   \
  int main(int argc, char** argv) {                                                  \
    std::vector<std::string> extra = {"--benchmark_enable_random_interleaving=true", \
                                      "--benchmark_repetitions=9",                   \
                                      "--benchmark_report_aggregates_only=true"};    \
    std::vector<char*> args(argv, argv + argc);                                      \
    for (auto& e : extra) args.insert(args.begin() + 1, e.data());                   \
    int n = static_cast<int>(args.size());                                           \
    benchmark::Initialize(&n, args.data());                                          \
    benchmark::RunSpecifiedBenchmarks();                                             \
    benchmark::Shutdown();                                                           \
    return 0;                                                                        \
  }
