// Entry point of audiff-decode.
#include "driver/decoder.h"

int main(int argc, char** argv)
{
    return run_decode(argc, argv, stdout, stderr);
}
