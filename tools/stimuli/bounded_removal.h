// Removal of a folder of the tool's own (its work folder beside a set) that
// always ends: each entry is tried once, a read-only one made writable first,
// and what cannot be removed is given back by name instead of being tried
// again and again, so that a locked picture never holds the tool up.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace stimuli {

// Removes one file or empty folder; false with `ec` set when it cannot.
using RemoveOne = std::function<bool(const std::filesystem::path&, std::error_code&)>;

bool RemoveOneEntry(const std::filesystem::path& path, std::error_code& ec);

// Removes `path` and everything below it (links are removed, not followed).
// Returns what is left: the entries that could not be removed, deepest
// first, each with the reason. Empty when all is gone.
std::vector<std::string> RemoveTree(const std::filesystem::path& path,
                                    const RemoveOne& removeOne = RemoveOneEntry);

// "X (reason)", "X (reason) and N more" for what RemoveTree left.
std::string LeftOverText(const std::vector<std::string>& left);

}  // namespace stimuli
