// A build without the sound-file library: it reads none of the library's formats.
#include "formats/library_file.h"

bool library_formats_available()
{
    return false;
}

const char* library_formats_version()
{
    return nullptr;
}

std::unique_ptr<sound_file> make_library_file(const char*, const char*, diagnostics&)
{
    return nullptr;
}
