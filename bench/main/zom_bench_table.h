// The benchmark programs' start-up table: the base layer and the scratch
// folders' row. The programs' main (zom_bench_main.cpp, or a program's own)
// runs it around the benchmarks; a benchmark that starts more (the graphics
// library's table) starts it on top and stops the whole table at its end.
#pragma once

#include <string>

struct ZomLayer;
extern const ZomLayer kZomBenchLayer;

// A folder removed with what it holds when the table stops.
void zom_bench_keep_scratch(const std::string& folder);
// An end run when the table stops, the last given first, before the
// folders go.
void zom_bench_at_stop(void (*end)());
