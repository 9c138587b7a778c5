#include "tracker/program.h"

int main() { return pm::tracker::runTrackerProgram(); }
