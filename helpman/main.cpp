// HVHELP on the user's terminal.
#include "helpman/help_manager.h"
#include "pc/host/front/run_terminal.h"

int main(int argc, char** argv) { return run_on_terminal(helpman::hvhelp_main, argc, argv); }
