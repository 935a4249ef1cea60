// Stand-alone fuzz driver for the input decoder (no libFuzzer needed): checks the
// decoder's invariants on each file named, on standard input when none is, or on random
// buffers. Aborts at the first broken invariant, so an external fuzzer driving it through
// files or standard input sees a crash.
//
//   key_decoder_fuzz FILE...              each file is one input
//   key_decoder_fuzz < input
//   key_decoder_fuzz --random ROUNDS [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/pc_host/key_decoder_check.h"

namespace {

void check_or_abort(const std::string& bytes, const char* what) {
    for (bool awaited : {false, true}) {
        std::string why;
        if (pc::host::decoder_check(bytes, awaited, &why)) continue;
        std::fprintf(stderr, "%s: %s; input:", what, why.c_str());
        for (unsigned char c : bytes) std::fprintf(stderr, " %02X", c);
        std::fprintf(stderr, "\n");
        std::abort();
    }
}

std::string read_all(std::FILE* f) {
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--random") == 0) {
        const long rounds = std::atol(argv[2]);
        std::mt19937 rng(argc >= 4 ? unsigned(std::atol(argv[3])) : 1u);
        const std::string alphabet("\x1b\x1b\x1b[[O;;::~uRABCPQ?>$^0123456789\x7f\r\xc3\xa9\xe2\x96", 36);
        std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1), any(0, 255),
            coin(0, 3), length(1, 200);
        for (long r = 0; r < rounds; ++r) {
            std::string buf;
            for (int i = length(rng); i > 0; --i)
                buf += coin(rng) ? alphabet[size_t(pick(rng))] : char(any(rng));
            check_or_abort(buf, "random");
        }
        std::printf("%ld random inputs passed\n", rounds);
        return 0;
    }
    if (argc == 1) {
        check_or_abort(read_all(stdin), "stdin");
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::FILE* f = std::fopen(argv[i], "rb");
        if (!f) {
            std::perror(argv[i]);
            return 2;
        }
        const std::string bytes = read_all(f);
        std::fclose(f);
        check_or_abort(bytes, argv[i]);
    }
    return 0;
}
