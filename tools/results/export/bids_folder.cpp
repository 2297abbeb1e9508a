/*
 * Puts a set of texts into a dataset folder by building it beside the target and swapping the two
 * by renames, so that a stopped call leaves a state the next one can recognise. PlaceDataset first
 * has TidyDatasetFolder settle such leftovers, then KeepLabsWork compare the present dataset with
 * its list of hashes and merge the lab's edits into the new texts. Texts and lab entries go into
 * TARGET.part, whose list comes last and marks it complete; only then is the target moved. That
 * state lives on disk, in folder names and the list; in memory the functions share just the step
 * hook.
 */
#include "export/bids_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "common/path_names.h"

namespace results_tool {

namespace fs = std::filesystem;

namespace {

// Shared by the whole process and null until SetDatasetStepHook sets it; while it is null, Step
// does nothing.
DatasetStepHook stepHook = nullptr;

void Step(const char* step) {
    if (stepHook != nullptr) {
        stepHook(step);
    }
}

const char kManifestHeader[] = "maskface-results dataset files";

// The fields of dataset_description.json that the export writes anew; every
// other field there is the lab's.
const char* const kOwnFields[] = {"BIDSVersion", "HEDVersion", "DatasetType", "GeneratedBy"};

// FNV-1a (64 bits): whether a file is still as the export wrote it.
std::string ContentHash(const std::string& text) {
    // The result is padded to 16 hex digits and holds no space, so ReadManifest can split a line
    // at its first space. With another hash, the listed files of datasets already written would
    // look edited.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// Extends the last name instead of adding a level: "out/data" with ".part" gives "out/data.part",
// in the same parent folder. From "out/data/" it would give "out/data/.part", inside the dataset,
// so the callers strip the slash from the target first.
fs::path Beside(const fs::path& target, const char* suffix) {
    fs::path path = target;
    path += suffix;
    return path;
}

// A path inside the dataset as the list names it: with /.
std::string ListedName(const fs::path& relative) {
    std::string name = NameOfPath(relative);
    for (char& c : name) {
        c = c == '\\' ? '/' : c;
    }
    return name;
}

// Reads in binary, as WriteText writes, so that the bytes hashed are those on disk; in text mode
// Windows would turn CR LF into LF and the hashes would differ.
bool ReadText(const fs::path& path, std::string& text) {
    std::FILE* file = std::fopen(NameOfPath(path).c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    text.clear();
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

bool WriteText(const fs::path& path, const std::string& text, std::ostream& err) {
    std::FILE* file = std::fopen(NameOfPath(path).c_str(), "wb");
    if (file == nullptr) {
        err << NameOfPath(path) << ": cannot create: " << std::strerror(errno) << "\n";
        return false;
    }
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // Closing comes first in the condition, so that the file is closed after a failed write too,
    // and a failure to close counts as a failed write.
    if (std::fclose(file) != 0 || !written) {
        err << NameOfPath(path) << ": write failed: " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

// The list of a dataset's files: name to hash. False when the folder holds
// none, or one that is not the export's.
bool ReadManifest(const fs::path& folder, std::map<std::string, std::string>& listed) {
    std::string text;
    if (!ReadText(folder / kManifest, text) || text.rfind(kManifestHeader, 0) != 0) {
        return false;
    }
    size_t from = text.find('\n');
    // Here from is the line break before the next line, so the header is skipped. In
    // "0123456789abcdef my notes.tsv" the first space ends the hash, and the name keeps its own
    // space. For a last line without a break, end is npos and substr takes the rest; a line
    // without a space is passed over.
    while (from != std::string::npos && from + 1 < text.size()) {
        const size_t end = text.find('\n', from + 1);
        const std::string line = text.substr(from + 1, end - from - 1);
        const size_t space = line.find(' ');
        if (space != std::string::npos) {
            listed[line.substr(space + 1)] = line.substr(0, space);
        }
        from = end;
    }
    return true;
}

// The marker ending in ".part" is enough, so a dataset stopped half way is recognised as well.
// IsComplete asks for the list under its final name, which it gets after everything else is
// written.
bool IsOurs(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && (fs::exists(folder / kManifest, ec) ||
                                            fs::exists(Beside(folder / kManifest, ".part"), ec));
}

bool IsComplete(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && fs::exists(folder / kManifest, ec);
}

bool RemoveFolder(const fs::path& folder, std::ostream& err) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) {
        err << NameOfPath(folder) << ": cannot remove: " << ec.message() << "\n";
        return false;
    }
    return true;
}

// The lab's part of a README the export wrote: what follows its last line.
// False when the export's part was changed.
bool LabPartOfReadme(const std::string& text, const std::string& listedHash, std::string& labPart) {
    // The first match counts, so a copy of the line further down stays in the lab's part. The
    // listed hash covers the text up to and including this line and its break.
    const std::string line = std::string(kReadmeLabLine) + "\n";
    const size_t at = text.find(line);
    if (at == std::string::npos) {
        return false;
    }
    const size_t end = at + line.size();
    labPart = text.substr(end);
    return ContentHash(text.substr(0, end)) == listedHash;
}

// The export's dataset_description.json with the fields the lab added or
// changed in the present one. False, with the reason on err, when the
// present one is not a JSON object.
bool MergeDescription(const std::string& ours, const std::string& present, std::string& merged,
                      std::ostream& err) {
    using Json = nlohmann::ordered_json;
    const Json lab = Json::parse(present, nullptr, false);
    if (lab.is_discarded() || !lab.is_object()) {
        err << "dataset_description.json: not a JSON object; not replaced, so that the fields "
               "the lab added are not lost\n";
        return false;
    }
    // KeepLabsWork passes one string as both ours and merged, so ours must be parsed before merged
    // is assigned. This parse throws on bad JSON, unlike the one above: ours has to be valid.
    Json description = Json::parse(ours);
    for (const auto& [key, value] : lab.items()) {
        bool own = false;
        for (const char* field : kOwnFields) {
            own = own || key == field;
        }
        if (!own) {
            // The lab's value wins here: with "Name" as "A" in ours and "B" in the present file,
            // "B" stays. A field the lab deleted comes back if ours has it.
            description[key] = value;
        }
    }
    // Text that is not UTF-8 is written with U+FFFD, never refused.
    merged = description.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return true;
}

// What replacing the present dataset keeps of it: the lab's files (by their
// path inside it) and its edits to the export's files, merged into files.
// False, with the reasons on err, when a replace would lose something.
bool KeepLabsWork(const fs::path& target, const std::map<std::string, std::string>& listed,
                  std::vector<DatasetFile>& files, std::vector<fs::path>& labEntries,
                  std::ostream& err) {
    bool ok = true;
    // Points into files, so the pointers may be followed only until the erase further down; the
    // walk after this loop uses just the keys.
    std::map<std::string, DatasetFile*> written;
    for (DatasetFile& file : files) {
        written[file.path] = &file;
    }
    // An unchanged file needs nothing here: its new text replaces it, or, when the new dataset has
    // no file of that name, it goes with the old folder. An objection sets ok to false and the
    // loop goes on, so that the lab sees the other reasons in the same run.
    for (const auto& [name, hash] : listed) {
        std::string present;
        if (!ReadText(target / PathOfName(name), present)) {
            continue;  // removed by the lab: written anew
        }
        const auto next = written.find(name);
        if (name == "dataset_description.json" && next != written.end()) {
            ok = MergeDescription(next->second->text, present, next->second->text, err) && ok;
        } else if (name == "README" && next != written.end()) {
            std::string labPart;
            if (!LabPartOfReadme(present, hash, labPart)) {
                err << "README: changed above its last line (\"" << kReadmeLabLine
                    << "\"); not replaced: move the lab's text below that line, where it is kept\n";
                ok = false;
            }
            next->second->text += labPart;
        } else if (ContentHash(present) != hash) {
            err << name
                << ": changed since the export wrote it; not replaced, so that the change "
                   "is not lost: undo it or move the file out of the dataset\n";
            ok = false;
        }
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(target);
        const std::string name = ListedName(relative);
        if (name == kManifest || listed.count(name) > 0) {
            continue;
        }
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            // A folder of the lab's with nothing in it is kept too; the
            // export's own folders come back with its files.
            bool holdsOurs = false;
            // The slash keeps "sub-1" from matching "sub-10/beh/a.tsv". A lab folder with files in
            // it needs no entry of its own, since CarryOver makes the parent folders of what it
            // carries.
            for (const auto& entry : listed) {
                holdsOurs = holdsOurs || entry.first.rfind(name + "/", 0) == 0;
            }
            if (!holdsOurs && fs::is_empty(it->path(), ec)) {
                labEntries.push_back(relative);
            }
            continue;
        }
        if (name == "CHANGES") {
            // The lab's from the first export on.
            written.erase(name);
            // The list leaves CHANGES out, so the present one arrives here as a lab file and the
            // new text gives way to it. When the lab has deleted it, the new one is written.
            for (auto file = files.begin(); file != files.end(); ++file) {
                if (file->path == name) {
                    files.erase(file);
                    break;
                }
            }
        } else if (written.count(name) > 0) {
            err << name
                << ": not written by the export, and the new dataset has a file of that "
                   "name; not replaced: move it out of the dataset\n";
            ok = false;
        }
        labEntries.push_back(relative);
    }
    // After an error the iterator equals the end, so a walk broken off looks like a finished one;
    // without this test, entries not reached would be missing from the new dataset.
    if (ec) {
        err << NameOfPath(target) << ": cannot read: " << ec.message() << "\n";
        ok = false;
    }
    return ok;
}

// A lab's file or empty folder into the new dataset: linked where the file
// system can, copied where it cannot.
bool CarryOver(const fs::path& from, const fs::path& to, std::ostream& err) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    const fs::file_status status = fs::symlink_status(from, ec);
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, ec);
    } else if (fs::is_directory(status)) {
        fs::create_directory(to, ec);
    } else {
        // A hard link shares the file's data, so removing one of the two folders later takes away
        // one name and leaves the other usable.
        fs::create_hard_link(from, to, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(from, to, ec);
        }
    }
    if (ec) {
        err << NameOfPath(from) << ": cannot keep it in the new dataset: " << ec.message() << "\n";
        return false;
    }
    return true;
}

// The README's hash comes from readmeHash, taken before the lab's text was added; a hash of the
// whole text would make LabPartOfReadme report a change at the next replace.
std::string ManifestText(const std::vector<DatasetFile>& files,
                         const std::map<std::string, std::string>& readmeHash) {
    std::string text = std::string(kManifestHeader) + "\n";
    for (const DatasetFile& file : files) {
        if (file.path == "CHANGES") {
            continue;  // the lab's from now on
        }
        const auto special = readmeHash.find(file.path);
        text += (special != readmeHash.end() ? special->second : ContentHash(file.text)) + " " +
                file.path + "\n";
    }
    return text;
}

}  // namespace

void SetDatasetStepHook(DatasetStepHook hook) {
    stepHook = hook;
}

// Decides by what lies beside the target. With no target, a complete .part is the new dataset and
// is moved in; failing that, a complete .old is moved back. With a target in place, a .part of the
// export's is removed even when complete, because the swap had not begun. A folder without the
// export's list or marker is left alone, and PlaceDataset then refuses to go on.
bool TidyDatasetFolder(const std::string& targetText, std::ostream& out, std::ostream& err) {
    fs::path target = PathOfName(targetText).lexically_normal();
    if (target.filename().empty()) {
        target = target.parent_path();
    }
    const fs::path part = Beside(target, ".part");
    const fs::path old = Beside(target, ".old");
    const std::string partName = NameOfPath(part);
    const std::string oldName = NameOfPath(old);
    std::error_code ec;
    const bool present = fs::exists(target, ec);
    if (!present && IsComplete(part)) {
        fs::rename(part, target, ec);
        if (ec) {
            err << partName
                << ": cannot move the dataset of a stopped export into place: " << ec.message()
                << "\n";
            return false;
        }
        out << targetText << ": an earlier export was stopped before it moved its dataset into "
            << "place; moved it there from " << partName << "\n";
    } else if (!present && IsComplete(old)) {
        fs::rename(old, target, ec);
        if (ec) {
            err << oldName << ": cannot move the dataset back into place: " << ec.message() << "\n";
            return false;
        }
        out << targetText << ": an earlier export was stopped after it moved the dataset aside; "
            << "moved it back from " << oldName << "\n";
    }
    bool ok = true;
    if (IsOurs(part)) {
        ok = RemoveFolder(part, err);
        if (ok) {
            out << partName << ": the unfinished dataset of a stopped export, removed\n";
        }
    }
    // Asked anew, because a move above may have filled target; .old is removed only when a dataset
    // or other entry stands there.
    if (fs::exists(target, ec) && IsComplete(old)) {
        const bool removed = RemoveFolder(old, err);
        if (removed) {
            out << oldName << ": the dataset a stopped export had replaced, removed\n";
        }
        ok = removed && ok;
    }
    return ok;
}

bool PlaceDataset(const std::string& targetText, bool replace,
                  const std::vector<DatasetFile>& given, std::ostream& out, std::ostream& err) {
    // "out/data/" names the folder "out/data", beside which the new one is made.
    fs::path target = PathOfName(targetText).lexically_normal();
    if (target.filename().empty()) {
        target = target.parent_path();
    }
    // Comes before the look at target, since settling may put a dataset there, which then needs
    // --replace like one that was there before.
    if (!TidyDatasetFolder(targetText, out, err)) {
        return false;
    }
    const fs::path part = Beside(target, ".part");
    const fs::path old = Beside(target, ".old");
    std::error_code ec;
    for (const fs::path& beside : {part, old}) {
        if (fs::exists(beside, ec)) {
            err << NameOfPath(beside) << ": exists, and is not the export's; move it away to "
                << "export into " << targetText << "\n";
            return false;
        }
    }
    std::vector<DatasetFile> files = given;
    std::vector<fs::path> labEntries;
    std::map<std::string, std::string> readmeHash;
    // Taken before KeepLabsWork adds the lab's text. The given README has to end with
    // kReadmeLabLine and a line break, or this hash will not match at the next replace.
    for (const DatasetFile& file : files) {
        if (file.path == "README") {
            readmeHash[file.path] = ContentHash(file.text);
        }
    }
    const bool exists = fs::exists(target, ec);
    if (exists) {
        std::map<std::string, std::string> listed;
        if (!replace) {
            err << targetText << ": exists; give --replace to replace it\n";
            return false;
        }
        if (!fs::is_directory(target, ec) || !ReadManifest(target, listed)) {
            err << targetText << ": not a dataset written by maskface-results (it holds no "
                << kManifest << "); not replaced\n";
            return false;
        }
        if (!KeepLabsWork(target, listed, files, labEntries, err)) {
            err << targetText << ": not replaced; nothing in it was changed\n";
            return false;
        }
    }

    // create_directory returns false without an error when the folder is already there; that
    // counts as a failure too, so that nothing is written into a folder this call did not make.
    if (!fs::create_directory(part, ec) || ec) {
        err << NameOfPath(part) << ": cannot create: " << (ec ? ec.message() : "exists") << "\n";
        return false;
    }
    auto fail = [&] {
        RemoveFolder(part, err);
        return false;
    };
    // Written before the rest, so that a stop from here on leaves a folder IsOurs recognises and
    // the next export can remove. Without it, that export would refuse the folder as not its own.
    const fs::path marker = Beside(part / kManifest, ".part");
    if (!WriteText(marker, std::string(kManifestHeader) + "\n", err)) {
        return fail();
    }
    Step("staging begun");
    for (const DatasetFile& file : files) {
        const fs::path path = part / PathOfName(file.path);
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            err << NameOfPath(path.parent_path()) << ": cannot create: " << ec.message() << "\n";
            return fail();
        }
        if (!WriteText(path, file.text, err)) {
            return fail();
        }
    }
    for (const fs::path& entry : labEntries) {
        if (!CarryOver(target / entry, part / entry, err)) {
            return fail();
        }
    }
    Step("files written");
    // The list, put in place by a rename, marks the new dataset complete.
    if (!WriteText(marker, ManifestText(files, readmeHash), err)) {
        return fail();
    }
    fs::rename(marker, part / kManifest, ec);
    if (ec) {
        err << NameOfPath(part / kManifest) << ": cannot create: " << ec.message() << "\n";
        return fail();
    }
    Step("staging complete");
    if (exists) {
        // The old dataset steps aside, the new one takes its place, and only
        // then is the old one removed.
        fs::rename(target, old, ec);
        if (ec) {
            err << targetText << ": cannot move it aside: " << ec.message()
                << "; the dataset in it is as it was\n";
            return fail();
        }
        Step("old dataset aside");
    }
    // The name has to be free, since a rename does not replace a folder that holds files. If it
    // fails, the rename of the old dataset is reversed before part is removed.
    fs::rename(part, target, ec);
    if (ec) {
        err << targetText << ": cannot move the dataset into place: " << ec.message() << "\n";
        if (exists) {
            std::error_code back;
            fs::rename(old, target, back);
        }
        return fail();
    }
    Step("new dataset in place");
    if (exists) {
        // A failure here is told on err but the call still returns true, because the new dataset
        // is already in place.
        fs::remove_all(old, ec);
        if (ec) {
            err << NameOfPath(old)
                << ": the replaced dataset could not be removed: " << ec.message()
                << "; the next export removes it\n";
        }
        Step("old dataset removed");
    }
    return true;
}

}  // namespace results_tool
