// Stand-ins for the menu entries of the zap, printing and export while their files are not
// part of the build: choosing them beeps and changes nothing.
#include "logman/logman.h"

#ifdef LOGMAN_WITHOUT_ZAP
void zap_inactive_records()
{
    beep();
}
#endif

#ifdef LOGMAN_WITHOUT_PRINT
void print_selected_records()
{
    beep();
}

void print_current_record()
{
    beep();
}
#endif

#ifdef LOGMAN_WITHOUT_EXPORT
void export_records()
{
    beep();
}
#endif
