// Stands in for msedge.exe: accepts any command line and exits at once, so a
// launch costs only the start of the process, never a browser's work.
int wmain() { return 0; }
