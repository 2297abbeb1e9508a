// A version resource (VS_VERSIONINFO) laid out as the resource compiler
// writes one, for tests of the code that reads and rewrites it: each node
// WORD wLength, wValueLength, wType, its UTF-16 key, the value and the
// children on DWORD boundaries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace version_fixture {

using Bytes = std::vector<std::uint8_t>;

inline void Align(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}

inline void PutKey(Bytes& b, const std::string& key) {
    for (char c : key) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
    b.insert(b.end(), {0, 0});
}

// One node: a text value (type 1, counted in characters) or binary (type 0).
inline Bytes Node(const std::string& key, std::uint16_t type, const Bytes& value,
                  std::uint16_t valueLength, const std::vector<Bytes>& children) {
    Bytes b(6, 0);
    b[2] = valueLength & 0xFF, b[3] = valueLength >> 8, b[4] = static_cast<std::uint8_t>(type);
    PutKey(b, key);
    Align(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Align(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    b[0] = b.size() & 0xFF, b[1] = static_cast<std::uint8_t>(b.size() >> 8);
    return b;
}

inline Bytes Text(const std::string& key, const std::string& value) {
    Bytes utf16;
    PutKey(utf16, value);
    return Node(key, 1, utf16, static_cast<std::uint16_t>(value.size() + 1), {});
}

// The fixed part (VS_FIXEDFILEINFO), 52 bytes with its signature, numbers 1.1.0.0.
inline Bytes FixedInfo() {
    Bytes fixed(52, 0);
    const std::uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE, 0, 0, 1, 0};
    std::copy(std::begin(signature), std::end(signature), fixed.begin());
    fixed[10] = 1, fixed[18] = 1;  // FileVersion and ProductVersion 1.1.0.0
    return fixed;
}

// The resource of a program with these strings in the table "040904E4".
inline Bytes VersionInfo(const std::vector<std::pair<std::string, std::string>>& strings) {
    std::vector<Bytes> texts;
    for (const auto& [key, value] : strings) texts.push_back(Text(key, value));
    const Bytes table = Node("040904E4", 1, {}, 0, texts);
    const Bytes stringInfo = Node("StringFileInfo", 1, {}, 0, {table});
    const Bytes translation = Node("Translation", 0, {0x09, 0x04, 0xE4, 0x04}, 4, {});
    const Bytes varInfo = Node("VarFileInfo", 1, {}, 0, {translation});
    return Node("VS_VERSION_INFO", 0, FixedInfo(), 52, {stringInfo, varInfo});
}

}  // namespace version_fixture
