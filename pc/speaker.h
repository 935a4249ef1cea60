// The PC speaker: timer channel 2 (ports 42h and 43h) gives the pitch, bits 0 and 1 of
// port 61h switch it on. A tone that starts sounds as the terminal bell (at most one bell
// in 200 ms) and every change is kept in the machine's speaker log for tests.
#pragma once
#include <cstdint>

namespace pc {

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

}  // namespace pc
