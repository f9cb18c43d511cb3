// What the names of each program's temporary files begin with (platform::set_temporary_prefix):
// the outputs that wait to take their names, and audiff's copy of a standard input that cannot
// seek. A file left behind, after the program was killed, tells which program made it. The
// tests look for left-over files by these prefixes too; audiff's is a prefix of
// audiff-decode's, so that a search for it finds the files of both.
#pragma once

inline constexpr char audiff_temporary_prefix[] = ".audiff-";
inline constexpr char decode_temporary_prefix[] = ".audiff-decode-";
