// The strings of a program's version resource (VS_VERSIONINFO), rewritten in
// its bytes: the file's properties show them, and the programs read their
// ProductVersion at run time for the session log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace program_resources {

using Bytes = std::vector<std::uint8_t>;

// The value of the string `key` in the resource's string tables, as UTF-8
// (ASCII texts only); "" when there is none.
std::string VersionString(const Bytes& info, const std::string& key);

// The resource with the strings named in `values` set to theirs (ASCII), in
// every string table that has them, each node's lengths and alignment made
// anew; the rest kept byte for byte. "" in `problem` or what is wrong.
Bytes WithVersionStrings(const Bytes& info, const std::map<std::string, std::string>& values,
                         std::string& problem);

}  // namespace program_resources
