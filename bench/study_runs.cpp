// Writes a results.bin of simulated participants for the report's benchmark:
// every condition in turn, reaction times scattered over a few hundred ms,
// the masked face shifting them by its relation (80 ms faces: the same
// expression 23 ms faster, the opposite 12 ms slower; 40 ms faces: no
// shift), a few errors, one response in fifty outside 150 to 3000 ms,
// recognition near chance. Every tenth run stops after
// its sixth block, as a run ended early does.
//
//   maskface-study-runs RUNS OUT.bin [--speed-spread MS] [--priming-spread MS]
//                       [--low-accuracy-every K]
//
// --priming-spread sets how far a participant's own priming effect of the
// 80 ms faces lies from the group's, at most (20 ms unless given).
// --speed-spread gives each participant a speed of their own, as real
// participants have: every reaction time of the run is shifted by the same
// amount, drawn from -MS to MS. --low-accuracy-every makes every K-th run (the
// third, then every K-th after it) get only 70 % of its first responses right.
// Without them the runs are those above; the draws of each run are the same
// either way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "content/content.h"
#include "results/results_record.h"

namespace {

void Put(ResultsRecord& r, uint32_t area, BlockArray array, uint32_t i, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + BlockArraySlot(area, array) + 4 * i, &value, 4);
}

struct Draws {
    uint32_t state;
    uint32_t below(uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    }
};

struct Options {
    uint32_t primingSpread = 20;    // ms
    uint32_t speedSpread = 0;       // ms
    uint32_t lowAccuracyEvery = 0;  // 0: none
};

ResultsRecord Participant(uint32_t index, const Options& options) {
    ResultsRecord r;
    std::memset(&r, 0, sizeof r);
    const uint32_t condition = index % 6 + 1;
    Draws draw{index * 2654435761u + 7};
    r.condition = condition;
    r.startTick = 1000 + index * 3600000u;
    r.endTick = r.startTick + 1800000;
    r.osVersion.dwOSVersionInfoSize = 148;
    r.localTime = {2026, 11, 1, static_cast<uint16_t>(index % 28 + 1), 9, 30, 0, 0};
    std::snprintf(r.labNumber, sizeof r.labNumber, "%u", 100 + index % 7);
    std::snprintf(r.age, sizeof r.age, "%u", 19 + index % 30);
    r.genderResult = {index % 2 + 1, 2000};
    r.handednessResult = {2, 2100};
    r.ageTime = 4200;
    const uint32_t lastBlock = index % 10 == 9 ? 6 : 12;
    const double own = static_cast<double>(draw.below(2 * options.primingSpread + 1)) -
                       static_cast<double>(options.primingSpread);
    // Drawn apart from the trials' draws, so that they stay as they are.
    Draws speedDraw{index * 40503u + 11};
    const double speed = static_cast<double>(speedDraw.below(2 * options.speedSpread + 1)) -
                         static_cast<double>(options.speedSpread);
    const bool lowAccuracy = options.lowAccuracyEvery > 0 && index % options.lowAccuracyEvery == 2;
    for (uint32_t position = 1; position <= lastBlock; ++position) {
        const uint32_t area = DesignAreaAt(condition, position);
        const TrialBlockRecord& design = BlockDesigns[area - 1];
        const uint32_t n = BlockAreaTrialCount(area);
        for (uint32_t p = 0; p < n; ++p) {
            Put(r, area, BlockArray::order, p, p);
        }
        Put(r, area, BlockArray::order, n, n);
        for (uint32_t t = 0; t < n; ++t) {
            const TrialSpec& trial = *design.trials[t];
            const bool recognition = trial.promptIndex == 1;
            // Recognition: "D" for a positive face; Left-right: "D" for a happy prompt.
            const uint32_t key =
                recognition ? (trial.faceIndex == 2 ? 0 : 1) : (trial.promptIndex == 3 ? 0 : 1);
            Put(r, area, BlockArray::correctKey, t, key);
            double shift = 0;
            if (!recognition && trial.faceIndex != 0 && design.faceDuration == 80) {
                const bool same = (trial.faceIndex == 2) == (trial.promptIndex == 3);
                shift = (same ? -23 : 12) - own;
            }
            const bool right = draw.below(100) < (recognition ? 54u : lowAccuracy ? 70u : 93u);
            const uint32_t response = right ? key : 1 - key;
            auto rt = static_cast<uint32_t>((recognition ? 650 : 430) + speed +
                                            static_cast<double>(draw.below(260)) + shift);
            // One response in a hundred anticipated, one in a hundred a lapse.
            const uint32_t odd = draw.below(100);
            rt = odd == 0 ? 90 + draw.below(50) : odd == 1 ? 3100 + draw.below(1500) : rt;
            Put(r, area, BlockArray::onset, t, 100000 + 3000 * t);
            Put(r, area, BlockArray::firstRt, t, rt);
            Put(r, area, BlockArray::response, t, response);
            Put(r, area, BlockArray::correct, t, response == key ? 1 : 0);
            if (response != key && design.feedback != 0) {
                Put(r, area, BlockArray::correctedRt, t, rt + 400);
            }
        }
    }
    if (lastBlock < 12) {
        // Recovered after the program was stopped in block 7: no end tick and
        // none of the questionnaire's answers.
        r.endTick = 0;
        r.genderResult = {0, 0};
        r.handednessResult = {0, 0};
        std::memset(r.age, 0, sizeof r.age);
        r.ageTime = 0;
    }
    return r;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: maskface-study-runs RUNS OUT.bin [--speed-spread MS] "
                 "[--priming-spread MS] [--low-accuracy-every K]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        return Usage();
    }
    Options options;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const auto value = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (option == "--speed-spread" && value <= 200) {
            options.speedSpread = value;
        } else if (option == "--priming-spread" && value <= 200) {
            options.primingSpread = value;
        } else if (option == "--low-accuracy-every") {
            options.lowAccuracyEvery = value;
        } else {
            return Usage();
        }
    }
    const auto runs = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    std::ofstream out(argv[2], std::ios::binary);
    for (uint32_t i = 0; i < runs; ++i) {
        const ResultsRecord r = Participant(i, options);
        out.write(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return out ? 0 : 1;
}
