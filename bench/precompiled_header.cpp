// Nothing of its own: the program that owns the benchmarks' precompiled
// header (its main is the benchmark library's).
