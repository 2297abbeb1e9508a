// The SHA-256 that names a stimulus set: one sum over the thirteen pictures'
// own sums, each as 64 lower-case hex digits and a newline, in the order of
// their file names, so that in the set's folder
//     sha256sum stimulus_*.bmp | cut -d' ' -f1 | sha256sum
// gives the same. The build computes it the same way for the set it compiles in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stimuli {

// Whether this build of the tool can compute sums (Windows, through the
// system's cryptography calls).
bool SumsWorkHere();

// The SHA-256 of the bytes as 64 lower-case hex digits; "" where sums do not work.
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

// The set's sum; "" and `problem` if a picture cannot be read.
std::string SetSha256(const std::string& folder, std::string& problem);

}  // namespace stimuli
