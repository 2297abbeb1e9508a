// make_translation TEXTS.po OUTPUT_DIR: writes the catalogue of a checked
// translation (texts.cat) and its press-now picture
// (stimulus_2001_press_now.bmp) into OUTPUT_DIR, the resources that the
// build compiles into programs with that translation. res/english/ is its
// output for texts/en.po; run it again after changing either.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "stimulus_bitmaps.h"
#include "texts_tool.h"

namespace {

bool WriteFile(const std::string& path, const char* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes, static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        std::cerr << "make_translation: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_translation TEXTS.po OUTPUT_DIR\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string po((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in) {
        std::cerr << "make_translation: cannot read " << argv[1] << "\n";
        return 1;
    }
    const Translation translation = TranslationOf(po);
    for (const std::string& problem : translation.problems)
        std::cerr << argv[1] << ": " << problem << "\n";
    if (!translation.problems.empty())
        return 1;
    static std::uint8_t picture[kStimulusFileBytes];
    MakePressNowFile(translation.pressNowWords, picture);
    const std::string dir = argv[2];
    const bool written =
        WriteFile(dir + "/texts.cat", translation.catalogue.data(), translation.catalogue.size()) &&
        WriteFile(dir + "/" + StimulusFiles[6].fileName, reinterpret_cast<const char*>(picture),
                  sizeof picture);
    return written ? 0 : 1;
}
