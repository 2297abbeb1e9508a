#include "bounded_removal.h"

#include "file_names.h"

namespace stimuli {

namespace fs = std::filesystem;

namespace {

// Deeper than any folder of the tool's own, which are two levels deep.
constexpr int kMaxDepth = 32;

void RemoveBelow(const fs::path& path, int depth, const RemoveOne& removeOne,
                 std::vector<std::string>& left) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec && !fs::exists(status)) {
        if (ec != std::errc::no_such_file_or_directory)
            left.push_back(TextOf(path) + " (" + ec.message() + ")");
        return;
    }
    if (fs::is_directory(status)) {
        if (depth >= kMaxDepth) {
            left.push_back(TextOf(path) + " (too deep)");
            return;
        }
        // The entries first, then each in turn: removing while iterating would
        // leave the iterator's order undefined.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        if (ec) {
            left.push_back(TextOf(path) + " (cannot be read: " + ec.message() + ")");
            return;
        }
        for (const fs::path& entry : entries) RemoveBelow(entry, depth + 1, removeOne, left);
    }
    if (!removeOne(path, ec))
        left.push_back(TextOf(path) + " (" + ec.message() + ")");
}

}  // namespace

bool RemoveOneEntry(const fs::path& path, std::error_code& ec) {
    ec.clear();
    if (fs::remove(path, ec) || !ec)
        return true;
    // A read-only file (Windows refuses to delete one) is made writable and tried once more.
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_write,
                    fs::perm_options::add | fs::perm_options::nofollow, ignored);
    ec.clear();
    return fs::remove(path, ec) || !ec;
}

std::vector<std::string> RemoveTree(const fs::path& path, const RemoveOne& removeOne) {
    std::vector<std::string> left;
    RemoveBelow(path, 0, removeOne, left);
    return left;
}

std::string LeftOverText(const std::vector<std::string>& left) {
    if (left.empty())
        return "";
    std::string text = left.front();
    if (left.size() > 1)
        text += " and " + std::to_string(left.size() - 1) + " more";
    return text;
}

}  // namespace stimuli
