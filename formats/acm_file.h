// Reader of ACM files: the 14-byte header, then a bit stream of blocks that are unpacked and
// reconstructed into samples one block at a time.
#pragma once

#include <memory>

#include "acm/acm_subband_filter.h"
#include "acm/acm_unpacker.h"
#include "sound/sound_file.h"

inline constexpr uint32_t acm_signature = 0x01032897;
inline constexpr int acm_header_size = 14;

class acm_file : public sound_file {
public:
    int levels = 0;      // low 4 bits of the block shape; also the shift of every value delivered
    int subblocks = 0;   // high 12 bits of the block shape: rows per block
    int block_size = 0;  // subblocks << levels: values per block
    c_array<int32_t> block; // the current block
    int block_position = 0;           // index in block of the next value to deliver
    int block_available = 0;          // values of the current block not yet delivered
    int64_t samples_to_unpack = 0;    // samples that no refill has made available yet
    std::unique_ptr<acm_unpacker> unpacker;
    std::unique_ptr<acm_subband_filter> filter;

    explicit acm_file(const char* path, diagnostics& channel = process_diagnostics());
    ~acm_file() override;

    // Reads the header and makes the block buffer and the decoder objects. A negative sample
    // count, or blocks of no values with a count above 0, is refused as "Unsupported ACM format".
    // A failed allocation sets open_failure to ENOMEM ("Cannot allocate memory", printed when
    // report_errors is set); a socket is refused as the readers that need a size refuse it.
    int open(int report_errors) override;

protected:
    int read_samples(int16_t* buffer, int count) override;

private:
    bool warned_invalid_code = false; // "Invalid fill code in the stream" was printed

    // Unpacks and reconstructs the next block; 1 when it is ready, 0 when unpacking failed.
    int refill_block();
};
