// The least a real launch can cost: one CreateProcessW of the same browser
// with the same command line, nothing else.
#include "stand_in.h"

int wmain() { return launchStandIn() ? 0 : 1; }
