// make_stimuli OUTPUT_DIR: writes the thirteen stimulus bitmaps into OUTPUT_DIR.
// The pictures in res/ are its output; run it again after changing the drawing.
#include <cstdio>

#include "stimulus_bitmaps.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_stimuli OUTPUT_DIR\n");
        return 2;
    }
    return WriteStimuli(argv[1]) ? 0 : 1;
}
