// STUB: replaced by the real archiver.
int main() { return 1; }
