// The module's entry: nothing to do until the page calls fl_start.
int main() { return 0; }
