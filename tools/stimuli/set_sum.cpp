/*
 * Names a stimulus set by hashing each picture file and then hashing the text made of those sums.
 * The hash comes from the Windows cryptography API; on other systems the same functions exist but
 * report that sums are not available, so callers ask SumsWorkHere before relying on a result.
 */
#include "set_sum.h"

#include <filesystem>

#include "file_names.h"
#include "stimulus_bitmaps.h"

#ifdef _WIN32
// windows.h first: bcrypt.h needs its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#endif

namespace stimuli {

#ifdef _WIN32

bool SumsWorkHere() {
    return true;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[32];
    // The chain stops at the first call that fails, leaving later handles null, so the cleanup
    // below releases just what was opened, the hash before its algorithm.
    bool done = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
                BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()),
                               static_cast<ULONG>(bytes.size()), 0) == 0 &&
                BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (hash)
        BCryptDestroyHash(hash);
    if (algorithm)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done)
        return "";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (UCHAR b : digest) {
        // High half first: byte 0xA7 becomes "a7".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

#else

bool SumsWorkHere() {
    return false;
}

std::string Sha256Hex(const std::vector<std::uint8_t>&) {
    return "";
}

#endif

std::string SetSha256(const std::string& folder, std::string& problem) {
    problem.clear();
    std::string sums;
    for (const StimulusFile& file : StimulusFiles) {
        const std::string path = TextOf(PathOf(folder) / file.fileName);
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(path, bytes)) {
            problem = "cannot read " + path;
            return "";
        }
        const std::string sum = Sha256Hex(bytes);
        // A real sum has 64 digits, so an empty one can only mean failure.
        if (sum.empty()) {
            problem = "cannot compute the SHA-256 of " + path;
            return "";
        }
        // The newline is part of what is hashed: thirteen lines of 65 bytes make 845.
        sums += sum + "\n";
    }
    return Sha256Hex(std::vector<std::uint8_t>(sums.begin(), sums.end()));
}

}  // namespace stimuli
