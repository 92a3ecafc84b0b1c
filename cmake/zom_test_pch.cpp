// Compiled only to make the test binaries' precompiled header (ZomModule.cmake).
int main() { return 0; }
