// PairFinder in a build without its vector paths: the portable one alone.
#include "convert/pair_set.h"

PairSearch sse2Search(std::size_t) { return nullptr; }
PairSearch avx2Search(std::size_t) { return nullptr; }
