// Entry point of audiff.
#include "driver/comparator.h"

int main(int argc, char** argv)
{
    return run(argc, argv, stdout, stderr);
}
