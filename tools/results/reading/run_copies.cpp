/*
 * Groups the records of several files by the start of their run and decides, for each run that has
 * more than one, which are counted and which are set aside. Find reads the files in two passes:
 * the first checks each record and groups it by RunKey, the second fetches the bytes of the
 * records that share a key. SettleCopies needs those bytes, so it runs only after the second pass;
 * it writes its verdicts into the map that Of later searches. File index and run number together
 * identify a record throughout.
 */
#include "reading/run_copies.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <set>

#include "common/path_names.h"

namespace results_tool {

namespace {

using Verdicts = RunCopies::Verdicts;

// One record that can be a copy of a run: recognised, or an interrupted run
// before its condition (it still holds the run's start).
struct Candidate {
    size_t file;
    uint32_t run;
    std::string label;
    // Whole and saved are settled in the first pass from the record and its check; the second pass
    // fills in only the bytes.
    bool whole;
    bool saved;
    ResultsRecord record;  // filled only when the run has other copies
};

// The fields have fixed sizes, so they need no separator between them. The lengths are passed
// explicitly because the raw bytes may contain zeros, which must stay part of the key.
std::string RunKey(const ResultsRecord& r) {
    const auto* bytes = reinterpret_cast<const char*>(&r);
    return std::string(bytes + offsetof(ResultsRecord, startTick), sizeof r.startTick) +
           std::string(bytes + offsetof(ResultsRecord, localTime), sizeof r.localTime) +
           std::string(bytes + offsetof(ResultsRecord, systemInfo), sizeof r.systemInfo);
}

// Whole beats torn, then saved beats interrupted.
int Rank(const Candidate& c) {
    // The weights make wholeness outrank saving: a whole interrupted record scores 2, a torn saved
    // one 1, a whole saved one 3.
    return (c.whole ? 2 : 0) + (c.saved ? 1 : 0);
}

bool Identical(const Candidate& a, const Candidate& b) {
    return std::memcmp(&a.record, &b.record, sizeof a.record) == 0;
}

// Whether b holds everything a holds: a is zero wherever they differ.
bool HoldsAll(const Candidate& b, const Candidate& a) {
    const auto* pa = reinterpret_cast<const uint8_t*>(&a.record);
    const auto* pb = reinterpret_cast<const uint8_t*>(&b.record);
    for (size_t i = 0; i < sizeof a.record; ++i) {
        // Only bytes that a has set are compared. With a = 05 00 and b = 05 07, b holds all of a,
        // but a does not hold all of b; with 05 against 06 neither holds the other.
        if (pa[i] != 0 && pa[i] != pb[i]) {
            return false;
        }
    }
    return true;
}

// Why `lower` gives way to `counted`, which ranks above it or holds all it holds.
std::string WhyBeaten(const Candidate& lower, const Candidate& counted) {
    // The tests follow the weights of Rank, so a torn saved record beaten by a whole interrupted
    // one is reported as torn. The last reason is left for records of equal rank.
    if (!lower.whole && counted.whole) {
        return "torn, and that copy is whole";
    }
    if (!lower.saved && counted.saved) {
        return "interrupted, and that copy was saved";
    }
    return "holds only part of what that copy holds";
}

// The one of the records that holds all that each other holds, if any.
std::optional<size_t> HolderOfAll(const std::vector<Candidate>& candidates,
                                  const std::vector<size_t>& records) {
    // At most one record can qualify when the records are distinct, since two that hold each other
    // are equal byte for byte. A lone record has nothing to be compared with and is returned.
    for (size_t t : records) {
        bool holdsAll = true;
        for (size_t o : records) {
            holdsAll = holdsAll && (o == t || HoldsAll(candidates[t], candidates[o]));
        }
        if (holdsAll) {
            return t;
        }
    }
    return std::nullopt;
}

// Applies the rule to the records of one run (members, in the order given)
// and notes a verdict for each.
void SettleCopies(const std::vector<Candidate>& candidates, const std::vector<size_t>& members,
                  Verdicts& verdicts) {
    auto verdict = [&](size_t m) -> CopyVerdict& {
        // Looking up a record creates its verdict, by default not set aside. References into a map
        // survive later insertions, which the last loop relies on when it holds two at once.
        return verdicts[{candidates[m].file, candidates[m].run}];
    };
    // Identical records are one: each stands for itself or for the first
    // given before it.
    std::vector<size_t> distinct;
    std::map<size_t, size_t> firstIdentical;
    for (size_t m : members) {
        size_t first = m;
        for (size_t d : distinct) {
            if (Identical(candidates[d], candidates[m])) {
                first = d;
                break;
            }
        }
        if (first == m) {
            distinct.push_back(m);
        } else {
            firstIdentical[m] = first;
        }
    }
    int best = 0;
    for (size_t d : distinct) {
        best = std::max(best, Rank(candidates[d]));
    }
    std::vector<size_t> top;
    for (size_t d : distinct) {
        if (Rank(candidates[d]) == best) {
            top.push_back(d);
        }
    }
    const std::optional<size_t> holder = HolderOfAll(candidates, top);
    const bool single = holder.has_value();
    // Without a holder, all the top records are counted, and the first of them is the one named to
    // lower-ranked records as their counted copy. The list is not empty, because best is the rank
    // of one of the distinct records.
    const size_t winner = holder.value_or(top.front());
    if (!single) {
        // Each ordered pair is visited, so of three undecided records each gets two conflicts, one
        // for each of the others.
        for (size_t t : top) {
            for (size_t o : top) {
                if (o != t) {
                    verdict(t).conflicts.push_back("the same run (the same start) as " +
                                                   ConsoleText(candidates[o].label) +
                                                   ", which holds other results: both are counted");
                }
            }
        }
    }
    for (size_t d : distinct) {
        const bool counted = single ? d == winner : Rank(candidates[d]) == best;
        if (!counted) {
            CopyVerdict& v = verdict(d);
            v.setAside = true;
            v.countedCopy = candidates[winner].label;
            v.why = WhyBeaten(candidates[d], candidates[winner]);
        }
    }
    // This must follow the loop above, because a duplicate takes over the verdict of its first
    // record. If A is torn, B is identical to A and C is whole, B names C as counted, with the
    // reason "identical to A, torn, and that copy is whole".
    for (const auto& [m, first] : firstIdentical) {
        CopyVerdict& v = verdict(m);
        const CopyVerdict& firstVerdict = verdict(first);
        v.setAside = true;
        if (firstVerdict.setAside) {
            v.countedCopy = firstVerdict.countedCopy;
            v.why = "identical to " + candidates[first].label + ", " + firstVerdict.why;
        } else {
            v.countedCopy = candidates[first].label;
            v.why = "identical";
        }
    }
}

}  // namespace

std::string RecordLabel(const std::string& path, uint32_t run, uint64_t offset) {
    return SharedFileName(path) + " run " + std::to_string(run) + " at offset " +
           std::to_string(offset);
}

std::string SetAsideText(const CopyVerdict& verdict) {
    // The labels in countedCopy and why are kept raw, so the escaping is done here, over the
    // finished text.
    return ConsoleText("copy of " + verdict.countedCopy + ", set aside: " + verdict.why);
}

std::string CountLine(uint64_t runs, size_t setAside) {
    return std::to_string(runs) + (runs == 1 ? " run" : " runs") + ", each counted once; " +
           std::to_string(setAside) + (setAside == 1 ? " copy" : " copies") + " set aside\n";
}

void AddCopyProblems(const CopyVerdict& verdict, RecordCheck& check) {
    // A counted record with conflicts thus no longer passes as sound, since an empty problem list
    // is what marks one.
    check.problems.insert(check.problems.end(), verdict.conflicts.begin(), verdict.conflicts.end());
}

RunCopies RunCopies::Find(const std::vector<std::string>& files, const ResultsContent& content) {
    std::vector<Candidate> candidates;
    std::map<std::string, std::vector<size_t>> byKey;
    for (size_t file = 0; file < files.size(); ++file) {
        ReadResultsFile(files[file], [&](const FileRecord& record) {
            const RecordCheck check = CheckRecord(record.record, content);
            // A record left out here joins no group and gets no verdict, so Of reports it as
            // counted.
            if (!check.recognised && !check.beforeCondition) {
                return;
            }
            // The index is taken before the push, so it is that of the candidate added next.
            // Indexes grow in file and run order, which is what makes the first member of a group
            // the first given.
            byKey[RunKey(record.record)].push_back(candidates.size());
            candidates.push_back({file,
                                  record.run,
                                  RecordLabel(files[file], record.run, record.offset),
                                  !check.torn,
                                  record.record.endTick != 0,
                                  {}});
        });
    }

    // Only the runs with copies need their records' bytes: read those again.
    std::map<std::pair<size_t, uint32_t>, size_t> wanted;
    // As a set it lists a file once however many copies it holds, and files without copies are not
    // read again.
    std::set<size_t> wantedFiles;
    for (const auto& [key, members] : byKey) {
        if (members.size() > 1) {
            for (size_t m : members) {
                wanted[{candidates[m].file, candidates[m].run}] = m;
                wantedFiles.insert(candidates[m].file);
            }
        }
    }
    for (size_t file : wantedFiles) {
        ReadResultsFile(files[file], [&](const FileRecord& record) {
            const auto found = wanted.find({file, record.run});
            if (found != wanted.end()) {
                candidates[found->second].record = record.record;
            }
        });
    }

    RunCopies copies;
    for (const auto& [key, members] : byKey) {
        if (members.size() > 1) {
            SettleCopies(candidates, members, copies.verdicts_);
        }
    }
    // The map also holds records that are counted, such as those with conflicts or with a
    // duplicate, so its size would not do as the count.
    for (const auto& [place, verdict] : copies.verdicts_) {
        copies.setAside_ += verdict.setAside ? 1 : 0;
    }
    return copies;
}

const CopyVerdict& RunCopies::Of(size_t file, uint32_t run) const {
    // One shared default verdict serves the records without an entry, so a reference can be
    // returned in either case. A reference to a found verdict lasts only as long as this object
    // keeps its map.
    static const CopyVerdict kCounted;
    const auto found = verdicts_.find({file, run});
    return found == verdicts_.end() ? kCounted : found->second;
}

}  // namespace results_tool
