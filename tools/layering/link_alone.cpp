// Linked with one library's whole archive and only the libraries that
// library declares: an undefined reference here means the library uses
// something it does not link, or something a higher layer defines.
int main() { return 0; }
