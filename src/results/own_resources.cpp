/*
 * Reads what a program carries about itself out of its own executable at run time. A version
 * resource is a tree of length-prefixed nodes: ReadNode checks one node against its parent's
 * bounds, FindText walks down the tree with it, and Utf8Value converts the string it reaches. A
 * stimulus note is plain text, checked whole before any of it is copied out. ReadOwnResources runs
 * both readers into static buffers and leaves a fact as it was when its resource is missing or
 * malformed.
 */
#include "results/own_resources.h"

#include <cstring>

#include "platform/windows_api.h"
#include "results/session_log.h"

namespace {

// Byte by byte, so p needs no alignment.
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Rounds up to the next multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t Align4(uint32_t at) {
    return (at + 3) & ~3u;
}

// One node of a version resource: WORD wLength, wValueLength, wType, then a
// NUL-terminated UTF-16 key, the value and the children, each on a DWORD
// boundary. Offsets are from the resource's start.
struct VersionNode {
    uint32_t start = 0, end = 0;
    uint32_t keyStart = 0, keyChars = 0;
    uint32_t valueStart = 0, valueEnd = 0;
    uint32_t childrenStart = 0;
    uint16_t type = 0;
};

bool ReadNode(const uint8_t* info, uint32_t at, uint32_t limit, VersionNode& node) {
    if (at + 6 > limit) {
        return false;
    }
    const uint32_t length = Le16(info + at);
    // A length under 6 could not hold the three header words, and a length of 0 would keep
    // FindText's loop on the same node for ever. The second test keeps a child inside its parent.
    if (length < 6 || at + length > limit) {
        return false;
    }
    node.start = at;
    node.end = at + length;
    node.type = Le16(info + at + 4);
    node.keyStart = at + 6;
    uint32_t k = node.keyStart;
    while (k + 1 < node.end && (info[k] | info[k + 1]) != 0) {
        k += 2;
    }
    if (k + 1 >= node.end) {
        return false;
    }
    node.keyChars = (k - node.keyStart) / 2;
    node.valueStart = Align4(k + 2);
    // A text value counts characters, a binary one bytes; writers differ, so
    // the node's end bounds it.
    const uint32_t valueLength = Le16(info + at + 2);
    const uint32_t valueBytes = node.type == 1 ? valueLength * 2 : valueLength;
    node.valueEnd =
        node.valueStart + valueBytes < node.end ? node.valueStart + valueBytes : node.end;
    // Aligning after the key can step past a node that has no value; its value then becomes empty.
    // childrenStart may still lie up to 3 bytes past the end, where the next ReadNode refuses it.
    if (node.valueStart > node.end) {
        node.valueStart = node.valueEnd = node.end;
    }
    node.childrenStart = Align4(node.valueEnd);
    return true;
}

bool KeyIs(const uint8_t* info, const VersionNode& node, const char* key) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(key));
    if (node.keyChars != length) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (Le16(info + node.keyStart + 2 * i) != static_cast<unsigned char>(key[i])) {
            return false;
        }
    }
    return true;
}

// The UTF-16 value as UTF-8 (characters of the basic plane; a surrogate
// becomes "?"); 0 if it does not fit.
uint32_t Utf8Value(const uint8_t* info, const VersionNode& node, char* out, uint32_t room) {
    uint32_t length = 0;
    for (uint32_t at = node.valueStart; at + 1 < node.valueEnd; at += 2) {
        uint32_t c = Le16(info + at);
        if (c == 0) {
            break;
        }
        if (c >= 0xD800 && c < 0xE000) {
            c = '?';
        }
        const uint32_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // Room for the final NUL is kept back: with a room of 4, one three-byte character fits and
        // a fourth byte does not.
        if (length + bytes >= room) {
            return 0;
        }
        if (bytes == 1) {
            out[length++] = static_cast<char>(c);
        } else if (bytes == 2) {
            out[length++] = static_cast<char>(0xC0 | (c >> 6));
            out[length++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[length++] = static_cast<char>(0xE0 | (c >> 12));
            out[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[length++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (length == 0 || room == 0) {
        return 0;
    }
    out[length] = '\0';
    return length;
}

// Looks for the string `key` among the string tables below the node:
// VS_VERSIONINFO > StringFileInfo > one table per language > the strings.
uint32_t FindText(const uint8_t* info, const VersionNode& node, int depth, const char* key,
                  char* out, uint32_t room) {
    // The root has depth 0, StringFileInfo 1, a language's table 2 and a string 3. Table keys are
    // not compared, so the first language that yields the string wins.
    if (depth == 3) {
        return KeyIs(info, node, key) ? Utf8Value(info, node, out, room) : 0;
    }
    if (depth == 1 && !KeyIs(info, node, "StringFileInfo")) {
        return 0;
    }
    VersionNode child;
    // A node's length leaves out the padding after it, hence the alignment before the next
    // sibling. The loop ends at the parent's end or at the first malformed child.
    for (uint32_t at = node.childrenStart; ReadNode(info, at, node.end, child);
         at = Align4(child.end)) {
        const uint32_t length = FindText(info, child, depth + 1, key, out, room);
        if (length != 0) {
            return length;
        }
    }
    return 0;
}

// The bytes of one of the program's own resources, or nullptr.
const uint8_t* OwnResource(LPCSTR type, WORD id, uint32_t& size) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(module, found);
    const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    size = bytes == nullptr ? 0 : SizeofResource(module, found);
    return size == 0 ? nullptr : static_cast<const uint8_t*>(bytes);
}

char OwnVersion[128];
char OwnOrigin[kStimulusSetOriginRoom];
char OwnSha256[kSha256HexLength + 1];

}  // namespace

uint32_t VersionInfoText(const uint8_t* info, uint32_t size, const char* key, char* out,
                         uint32_t room) {
    VersionNode root;
    if (info == nullptr || !ReadNode(info, 0, size, root)) {
        return 0;
    }
    return FindText(info, root, 0, key, out, room);
}

bool ReadStimulusSetNote(const char* note, uint32_t size, char* origin, char* sha256) {
    const char* end = note + size;
    const char* originEnd = static_cast<const char*>(std::memchr(note, '\n', size));
    if (originEnd == nullptr || originEnd == note) {
        return false;
    }
    const char* sum = originEnd + 1;
    // Exactly 65 bytes must remain, so a CR LF ending or any text after the sum is refused.
    if (end - sum != kSha256HexLength + 1 || sum[kSha256HexLength] != '\n') {
        return false;
    }
    for (uint32_t i = 0; i < kSha256HexLength; ++i) {
        // strchr also matches the terminator of its string, so a zero byte would pass as a digit
        // without the second test.
        if (std::strchr("0123456789abcdef", sum[i]) == nullptr || sum[i] == '\0') {
            return false;
        }
    }
    uint32_t originLength = static_cast<uint32_t>(originEnd - note);
    // An origin of 300 bytes is cut to 255. If byte 255 continues a character begun at 254, the
    // length drops to 254 and the whole character goes.
    if (originLength >= kStimulusSetOriginRoom) {
        originLength = kStimulusSetOriginRoom - 1;
        // Not inside a UTF-8 character.
        while (originLength > 0 &&
               (static_cast<unsigned char>(note[originLength]) & 0xC0) == 0x80) {
            --originLength;
        }
    }
    // Nothing is written before this point, so a refused note leaves both outputs untouched.
    std::memcpy(origin, note, originLength);
    origin[originLength] = '\0';
    std::memcpy(sha256, sum, kSha256HexLength);
    sha256[kSha256HexLength] = '\0';
    return true;
}

void ReadOwnResources(ProgramFacts& facts) {
    uint32_t size = 0;
    const uint8_t* info = OwnResource(RT_VERSION, 1, size);
    // The version and the note are independent: either may be absent without affecting the other.
    if (info != nullptr &&
        VersionInfoText(info, size, "ProductVersion", OwnVersion, sizeof OwnVersion) != 0) {
        facts.version = OwnVersion;
    }
    const uint8_t* note = OwnResource(RT_RCDATA, kStimulusSetNoteId, size);
    if (note != nullptr &&
        ReadStimulusSetNote(reinterpret_cast<const char*>(note), size, OwnOrigin, OwnSha256)) {
        facts.stimuliOrigin = OwnOrigin;
        facts.stimuliSha256 = OwnSha256;
    }
}
