// The DOS clock: host local time plus an offset that setting the date or time changes. The
// offset is kept in the machine's state directory, so every program of the suite sees one
// DOS clock and the host clock is never touched.
#pragma once
#include <cstdint>

namespace pc {

struct DosDate {
    uint16_t year;    // 1980-2099
    uint8_t month;    // 1-12
    uint8_t day;      // 1-31
    uint8_t weekday;  // 0 = Sunday
};
struct DosTime {
    uint8_t hour, minute, second, hundredths;
};

DosDate dos_get_date();                       // 2Ah
// Whole seconds since 1970-01-01 of the DOS clock on a steady base (UTC moved by what the DOS
// clock was set by): what elapsed times are counted on, unmoved by daylight-saving changes.
int64_t dos_steady_seconds();
DosTime dos_get_time();                       // 2Ch
int dos_set_date(uint16_t year, uint8_t month, uint8_t day);   // 2Bh: 0, or 0FFh refused
int dos_set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);  // 2Dh

// Calendar helpers shared by the layer.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d);
bool valid_date(int year, int month, int day);

// Splits machine time (microseconds since 1970-01-01 local) into date and time.
void split_time(int64_t us, DosDate* date, DosTime* time);

}  // namespace pc
