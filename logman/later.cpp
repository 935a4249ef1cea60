// The functions that come with the zap, printing, form texts and export: until they are
// built, choosing them beeps and changes nothing.
#include "logman/logman.h"

void zap_inactive_records()
{
    beep();
}

void print_selected_records()
{
    beep();
}

void print_current_record()
{
    beep();
}

void export_records()
{
    beep();
}
