// Nothing of its own: the program that owns the fuzz targets' precompiled
// header.
int main() { return 0; }
