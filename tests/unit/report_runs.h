// Runs built for the report's tests, and what its page must hold: a run as
// a participant leaves it (reaction times scattered, a few errors), and
// simulated participants whose effects are known by construction.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/face_pictures.h"
#include "report/report_measures.h"
#include "results_test_support.h"

namespace results_test {

using results_tool::Relation;

inline ResultsRecord EmptyRun(uint32_t condition, const char* lab) {
    ResultsRecord r;
    std::memset(&r, 0, sizeof r);
    r.condition = condition;
    // Each condition and laboratory a run of its own, with a start of its own.
    r.startTick = 5000 + 1000 * condition;
    for (const char* c = lab; *c != '\0'; ++c) {
        r.startTick = r.startTick * 31 + static_cast<unsigned char>(*c);
    }
    r.endTick = r.startTick + 900000;
    r.osVersion.dwOSVersionInfoSize = 148;
    r.localTime = {2026, 12, 5, 18, 9, 30, 0, 0};  // Friday 18 December, 09:30
    std::strcpy(r.labNumber, lab);
    std::strcpy(r.age, "23");
    r.ageTime = 2200;
    r.genderResult = {1, 2000};
    r.handednessResult = {2, 2100};
    return r;
}

inline void Answer(ResultsRecord& r, uint32_t area, uint32_t t, uint32_t key, uint32_t rt) {
    const uint32_t n = TrialsOf(area);
    PutArea(r, area, BlockArray::onset, t, 100000 + 3000 * t);
    PutArea(r, area, BlockArray::firstRt, t, rt);
    PutArea(r, area, BlockArray::response, t, key);
    PutArea(r, area, BlockArray::correct, t, key == KeyOf(n, t) ? 1 : 0);
    // Left-right blocks show the red "X" and wait for the right key.
    if (key != KeyOf(n, t) && BlockDesigns[area - 1].feedback != 0) {
        PutArea(r, area, BlockArray::correctedRt, t, rt + 400);
    }
}

// A run with the spread of a real participant: reaction times scattered over
// a few hundred ms, the masked face shifting them by its relation, a few
// errors, recognition a little above chance.
inline ResultsRecord LifelikeRun(uint32_t condition, const char* lab, uint32_t seed) {
    ResultsRecord r = EmptyRun(condition, lab);
    r.startTick += seed;
    uint32_t state = seed;
    const auto draw = [&state](uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    for (uint32_t position = 1; position <= 12; ++position) {
        const uint32_t area = DesignAreaAt(condition, position);
        const TrialBlockRecord& design = BlockDesigns[area - 1];
        const uint32_t n = TrialsOf(area);
        StartBlock(r, area);
        for (uint32_t t = 0; t < n; ++t) {
            const TrialSpec& trial = *design.trials[t];
            const uint32_t key = KeyOf(n, t);
            if (position >= 9) {
                const bool right = draw(100) < 62;
                Answer(r, area, t, right ? key : 1 - key, 650 + draw(500));
                continue;
            }
            int shift = 0;
            if (trial.faceIndex == kNeutralLow) {
                shift = 5;
            } else if (trial.faceIndex != kNoFace) {
                const bool same =
                    (trial.faceIndex == kHappyLow) == (trial.promptIndex == kHappyFull);
                shift = same ? -25 : 20;
            }
            const bool right = draw(100) < 93;
            Answer(r, area, t, right ? key : 1 - key,
                   static_cast<uint32_t>(430 + static_cast<int>(draw(220)) + shift +
                                         (position == 1 ? 80 : 0)));
        }
    }
    return r;
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The page holds nothing that would make a browser fetch: no address, no
// source attribute, no script, no style import; and a policy forbidding it all.
inline void ExpectSelfContained(const std::string& page) {
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'; style-src "
                        "'unsafe-inline'\""),
              std::string::npos);
    for (const char* fetching : {"http:", "https:", "src=", "href=\"h", "<script", "url(",
                                 "@import", "<link", "<img", "<iframe", "<object"}) {
        EXPECT_EQ(Count(page, fetching), 0u) << fetching;
    }
}

inline double Attribute(const std::string& tag, const std::string& name) {
    const size_t at = tag.find(name + "=\"");
    return at == std::string::npos ? -1 : std::stod(tag.substr(at + name.size() + 2));
}

// The relation of a condition's masked faces, by face duration, as the
// condition table sets the designs: slow faces the same expression in
// conditions 1 to 3 and the opposite in 4 to 6; fast ones the same in 1 and
// 4, the opposite in 2 and 5, neutral in 3 and 6.
inline Relation RelationIn(uint32_t condition, uint32_t duration) {
    if (duration == 80) {
        return condition <= 3 ? Relation::same : Relation::opposite;
    }
    const Relation fast[] = {Relation::same, Relation::opposite, Relation::neutral};
    return fast[(condition - 1) % 3];
}

// A simulated participant whose masked face speeds the response by a known
// amount in each design: trials with the face take trueEffect ms less, plus
// the participant's own deviation, with noise on every trial. The builder
// keeps the correct reaction times it wrote by face duration, so the test
// finds each run's effect by its own medians.
struct Participant {
    ResultsRecord record;
    std::map<uint32_t, std::vector<double>> withFace;     // by face duration
    std::map<uint32_t, std::vector<double>> withoutFace;  // correct, within the bounds
    std::map<uint32_t, double> effect;                    // median without minus with
};

inline double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Simulated {
    uint32_t condition;
    uint32_t seed;
    double slowSame = 40;  // true effects, ms
    double slowOpposite = -40;
    double fast = 0;             // every fast design: no effect
    uint32_t wrongPerBlock = 1;  // first responses wrong in each Left-right block
    uint32_t outOfBounds = 0;    // correct with-face trials per block at 100 or 3600 ms
    uint32_t lastPosition = 12;  // blocks after it not reached
};

inline Participant Simulate(const Simulated& how) {
    Participant p;
    // A start of each participant's own: records that share one are copies.
    p.record = AnotherRun(EmptyRun(how.condition, "S"), 1000 * how.seed);
    uint32_t state = how.seed * 2654435761u + 1;
    const auto draw = [&state](uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    const double own = static_cast<double>(draw(41)) - 20;  // the participant's deviation
    for (uint32_t position = 1; position <= how.lastPosition; ++position) {
        const uint32_t area = DesignAreaAt(how.condition, position);
        const TrialBlockRecord& design = BlockDesigns[area - 1];
        const uint32_t n = TrialsOf(area);
        StartBlock(p.record, area);
        uint32_t wrong = 0;
        uint32_t outside = 0;
        for (uint32_t t = 0; t < n; ++t) {
            const uint32_t key = KeyOf(n, t);
            if (position >= 9) {
                Answer(p.record, area, t, draw(100) < 55 ? key : 1 - key, 700 + draw(300));
                continue;
            }
            const uint32_t duration = design.faceDuration;
            const bool face = design.trials[t]->faceIndex != 0;
            const Relation relation = RelationIn(how.condition, duration);
            const double effect = duration == 40               ? how.fast
                                  : relation == Relation::same ? how.slowSame
                                                               : how.slowOpposite;
            const auto rt = static_cast<uint32_t>(520 + static_cast<double>(draw(101)) - 50 -
                                                  (face ? effect + own : 0));
            if (wrong < how.wrongPerBlock) {
                ++wrong;
                Answer(p.record, area, t, 1 - key, rt);
                continue;
            }
            if (face && outside < how.outOfBounds) {
                Answer(p.record, area, t, key, outside++ % 2 ? 3600 : 100);
                continue;
            }
            Answer(p.record, area, t, key, rt);
            (face ? p.withFace : p.withoutFace)[duration].push_back(rt);
        }
    }
    if (how.lastPosition < 12) {
        p.record.endTick = 0;  // recovered after the program was stopped
    }
    for (uint32_t duration : {80u, 40u}) {
        p.effect[duration] = MedianOf(p.withoutFace[duration]) - MedianOf(p.withFace[duration]);
    }
    return p;
}

}  // namespace results_test
