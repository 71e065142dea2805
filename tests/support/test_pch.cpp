// Nothing of its own: the program that owns the test programs' precompiled
// header (its main is GoogleTest's).
