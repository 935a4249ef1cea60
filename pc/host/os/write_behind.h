// The process's one thread beside the machine's own: it writes into a file the pieces the
// machine hands to it, one at a time, while the machine goes on. It touches nothing but the
// bytes of the piece and the descriptor it was given (a positioned write, no seek): no
// machine state, no handle table, no interrupt. Signals are never delivered to it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::host {

struct WriteBehind;

// Starts the thread, which sleeps until a piece comes; nullptr when the host gives no thread
// (the caller then writes for itself).
WriteBehind* write_behind_start();
// Hands over a piece: count bytes of buf, for fd at offset. The caller leaves buf and fd alone
// until the wait that follows. A piece still being written is waited for first (its result
// is kept for that wait): two pieces are never written at once.
void write_behind_hand_over(WriteBehind* w, int fd, int64_t offset, const void* buf, size_t count);
// Returns when no piece is being written: 0, or the errno the write of a piece met since the
// last wait (ENOSPC when the file took fewer bytes than it was given); *written says how
// many bytes of the last piece reached the file. At once, with 0, when nothing was handed over.
int write_behind_wait(WriteBehind* w, size_t* written);
// Waits for the piece being written, ends the thread and frees it.
void write_behind_stop(WriteBehind* w);

}  // namespace pc::host
