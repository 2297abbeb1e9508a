/*
 * Turns the bytes of a version resource into a tree of nodes, reads or changes strings in it, and
 * lays it out as bytes again. Parse and Write mirror each other, and EachString finds the string
 * nodes for both public functions. Changing a text shifts what follows it, so lengths and padding
 * are computed anew by Write instead of being patched in place.
 */
#include "version_info.h"

#include <memory>

namespace program_resources {

namespace {

// A node of the resource: WORD wLength, wValueLength, wType, a NUL-terminated
// UTF-16 key, then the value and the children, each on a DWORD boundary of
// the resource.
struct Node {
    std::uint16_t valueLength = 0, type = 0;
    Bytes key;  // UTF-16 LE with its NUL
    Bytes value;
    std::vector<Node> children;
};

std::uint16_t Le16(const Bytes& b, size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t at) {
    return (at + 3) & ~size_t{3};
}

// Reads the node at `at`, which must end by `limit`, and sets `end` to where its own length says
// it stops. Children are parsed with that end as their limit, so none can reach outside its
// parent. Every node is at least 6 bytes long, so the loop over children always moves on.
bool Parse(const Bytes& b, size_t at, size_t limit, Node& node, size_t& end) {
    if (at + 6 > limit)
        return false;
    const size_t length = Le16(b, at);
    if (length < 6 || at + length > limit)
        return false;
    end = at + length;
    node.valueLength = Le16(b, at + 2);
    node.type = Le16(b, at + 4);
    size_t k = at + 6;
    while (k + 1 < end && (b[k] | b[k + 1]) != 0) k += 2;
    if (k + 1 >= end)
        return false;
    node.key.assign(b.begin() + static_cast<long>(at + 6), b.begin() + static_cast<long>(k + 2));
    const size_t valueStart = Align4(k + 2);
    // A text value (type 1) gives its length in UTF-16 units, others in bytes: a text of 4 units
    // takes 8 bytes. A value said to run past the node is cut at the node's end rather than
    // refused.
    size_t valueBytes = node.type == 1 ? size_t{node.valueLength} * 2 : node.valueLength;
    if (valueStart > end)
        valueBytes = 0;
    else if (valueStart + valueBytes > end)
        valueBytes = end - valueStart;
    if (valueBytes > 0)
        node.value.assign(b.begin() + static_cast<long>(valueStart),
                          b.begin() + static_cast<long>(valueStart + valueBytes));
    for (size_t c = Align4(valueStart + valueBytes); c + 6 <= end;) {
        Node child;
        size_t childEnd = 0;
        if (!Parse(b, c, end, child, childEnd))
            return false;
        node.children.push_back(std::move(child));
        // A child's length leaves out the padding after it, so the next one is looked for at the
        // next boundary. Fewer than 6 bytes left cannot hold a header and end the loop.
        c = Align4(childEnd);
    }
    return true;
}

void Put16(Bytes& out, size_t at, size_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Appends the node to `out`, leaving room for its length, which is known only once the value and
// children are written. Offsets are aligned within `out`, so the root must start at 0. The length
// field has 16 bits, so a node over 65535 bytes fails, and the failure passes up through all
// parents.
bool Write(const Node& node, Bytes& out) {
    const size_t start = out.size();
    out.resize(start + 6);
    Put16(out, start + 2, node.valueLength);
    Put16(out, start + 4, node.type);
    out.insert(out.end(), node.key.begin(), node.key.end());
    out.resize(Align4(out.size()));
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        // Padding comes before the child's start, so it counts in the parent's length but not in
        // the child's.
        out.resize(Align4(out.size()));
        if (!Write(child, out))
            return false;
    }
    const size_t length = out.size() - start;
    if (length > 0xFFFF)
        return false;
    Put16(out, start, length);
    return true;
}

std::string Narrow(const Bytes& utf16) {
    std::string text;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const unsigned c = utf16[i] | (utf16[i + 1] << 8);
        if (c == 0)
            break;
        // Characters outside ASCII become "?", so a key containing one does not match an ASCII
        // name.
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

// Widens byte by byte, which is right for ASCII only; WithVersionStrings discards its result if a
// value fails IsAscii. The closing NUL is part of the value: "1.1" gives 8 bytes, a valueLength of
// 4.
Bytes Wide(const std::string& text) {
    Bytes utf16;
    for (char c : text) {
        utf16.push_back(static_cast<std::uint8_t>(c));
        utf16.push_back(0);
    }
    utf16.push_back(0);
    utf16.push_back(0);
    return utf16;
}

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0')
            return false;
    return true;
}

// The strings of the tables below VS_VERSIONINFO > StringFileInfo.
template <typename Visit>
void EachString(Node& root, Visit visit) {
    for (Node& info : root.children) {
        if (Narrow(info.key) != "StringFileInfo")
            continue;
        for (Node& table : info.children)
            for (Node& string : table.children) visit(string);
    }
}

}  // namespace

std::string VersionString(const Bytes& info, const std::string& key) {
    Node root;
    size_t end = 0;
    if (!Parse(info, 0, info.size(), root, end))
        return "";
    std::string found;
    EachString(root, [&](Node& string) {
        // The first non-empty value wins when several tables have the key.
        if (found.empty() && Narrow(string.key) == key)
            found = Narrow(string.value);
    });
    return found;
}

Bytes WithVersionStrings(const Bytes& info, const std::map<std::string, std::string>& values,
                         std::string& problem) {
    problem.clear();
    Node root;
    size_t end = 0;
    if (!Parse(info, 0, info.size(), root, end) || Narrow(root.key) != "VS_VERSION_INFO") {
        problem = "the version resource cannot be read";
        return {};
    }
    std::map<std::string, int> found;
    EachString(root, [&](Node& string) {
        auto it = values.find(Narrow(string.key));
        if (it == values.end())
            return;
        string.type = 1;
        string.value = Wide(it->second);
        // The cast cannot lose digits unnoticed: a value that long makes the node exceed 65535
        // bytes, and Write refuses it.
        string.valueLength = static_cast<std::uint16_t>(string.value.size() / 2);
        ++found[it->first];
    });
    for (const auto& [key, value] : values) {
        if (!IsAscii(value)) {
            problem = "the version text for " + key + " is not ASCII";
            return {};
        }
        // A key that was never met gets a count of zero from the map here, so a string that is
        // absent is an error and is not added.
        if (found[key] == 0) {
            problem = "the version resource has no " + key;
            return {};
        }
    }
    Bytes out;
    if (!Write(root, out)) {
        problem = "the version resource would grow too long";
        return {};
    }
    return out;
}

}  // namespace program_resources
