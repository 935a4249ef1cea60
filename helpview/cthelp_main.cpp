// CTHELP, the help viewer dedicated to Chronotab's manual, on the user's terminal.
#include "helpview/viewer.h"
#include "pc/host/front/run_terminal.h"

int main(int argc, char** argv) { return run_on_terminal(helpview::cthelp_main, argc, argv); }
