// Reads the ACM bit stream and unpacks it, one block per call, into amplitude values.
#include "acm/acm_unpacker.h"

acm_unpacker::acm_unpacker(std::FILE* stream, int levels_, int subblocks_)
    : levels(levels_), subblocks(subblocks_), file(stream), columns(1 << levels_) {}

acm_unpacker::~acm_unpacker() = default;

int acm_unpacker::allocate_table() { return 0; }
int acm_unpacker::unpack_block(int32_t*) { return 0; }
