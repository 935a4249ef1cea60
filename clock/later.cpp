// Functions that need running commands and keeping resident: until those services are in
// the platform, choosing them only beeps.
#include "clock/clock.h"

void go_resident() {
    beep(1);
}

void run_commands(const char*) {
    beep(1);
}
