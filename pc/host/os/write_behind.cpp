/*
 * Runs one background thread that writes a single pending piece at a time. The busy flag passes
 * the piece back and forth: the machine's side sets it once the piece's fields are filled in, and
 * the thread clears it once the result is stored. Both sides sleep on the same condition variable,
 * and the mutex guards the shared fields but is released during the write itself. The calls run
 * from start through hand-overs and waits to stop, after which the pointer is dead.
 */
#include "pc/host/os/write_behind.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

#include "pc/host/os/host_os.h"

namespace pc::host {

struct WriteBehind {
    std::mutex lock;
    std::condition_variable changed;   // a piece came, a piece is written, or the end
    pthread_t thread{};
    bool busy = false;                 // a piece handed over and not yet written
    bool ending = false;
    int fd = -1;
    int64_t offset = 0;
    const void* buf = nullptr;
    size_t count = 0;
    int error = 0;                     // the first error since the last wait
    size_t written = 0;                // of the last piece
};

namespace {

void* write_pieces(void* arg) {
    WriteBehind* w = static_cast<WriteBehind*>(arg);
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        w->changed.wait(hold, [w] { return w->busy || w->ending; });
        if (!w->busy)
            return nullptr;
        int fd = w->fd;
        int64_t offset = w->offset;
        const void* buf = w->buf;
        size_t count = w->count;
        // The write runs unlocked on the copies; busy stays true meanwhile, so a new hand-over
        // waits and cannot change the piece.
        hold.unlock();
        size_t n = 0;
        int err = file_write_at(fd, offset, buf, count, &n);
        // A short write without an error, say 300 of 512 bytes, counts as a full disk.
        if (err == 0 && n < count)
            err = ENOSPC;
        hold.lock();
        // A later success or failure does not replace an error that no wait has collected yet.
        if (w->error == 0)
            w->error = err;
        w->written = n;
        w->busy = false;
        w->changed.notify_all();
    }
}

void wait_idle(WriteBehind* w, std::unique_lock<std::mutex>& hold) {
    w->changed.wait(hold, [w] { return !w->busy; });
}

}  // namespace

WriteBehind* write_behind_start() {
    WriteBehind* w = new (std::nothrow) WriteBehind;
    if (!w)
        return nullptr;
    // The thread starts with every signal blocked: the machine's handlers run on its own thread.
    sigset_t all, before;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so the mask is set before the creation and
    // restored after it.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_create(&w->thread, nullptr, write_pieces, w) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        delete w;
        return nullptr;
    }
    return w;
}

void write_behind_hand_over(WriteBehind* w, int fd, int64_t offset, const void* buf, size_t count) {
    std::unique_lock<std::mutex> hold(w->lock);
    wait_idle(w, hold);
    w->fd = fd;
    w->offset = offset;
    w->buf = buf;
    w->count = count;
    w->written = 0;
    w->busy = true;
    w->changed.notify_all();
}

int write_behind_wait(WriteBehind* w, size_t* written) {
    std::unique_lock<std::mutex> hold(w->lock);
    wait_idle(w, hold);
    int err = w->error;
    w->error = 0;
    if (written)
        *written = w->written;
    return err;
}

void write_behind_stop(WriteBehind* w) {
    {
        std::unique_lock<std::mutex> hold(w->lock);
        wait_idle(w, hold);
        w->ending = true;
        w->changed.notify_all();
    }
    // The thread still holds the mutex on its way out, so the structure is freed only after the
    // join.
    pthread_join(w->thread, nullptr);
    delete w;
}

}  // namespace pc::host
