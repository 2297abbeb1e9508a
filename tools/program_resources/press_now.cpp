/*
 * Gets the press-now words out of a text catalogue, given as bytes or read from a program file,
 * and draws the picture anew when the wanted words differ from those it shows. Each function
 * returns "" on success and a message otherwise, so its outputs count only after "".
 */
#include "press_now.h"

#include <cstdint>
#include <vector>

#include "screens/text_catalogue.h"
#include "stimulus_bitmaps.h"

namespace program_resources {

std::string PressNowWordsOf(const Bytes& catalogue, std::string& words) {
    std::vector<char> pool(kTextCount * (kTextRoom + 1));
    const char* texts[kTextCount];
    uint32_t faultLine = 0;
    const CatalogueFault fault =
        ReadTextCatalogue(reinterpret_cast<const char*>(catalogue.data()), catalogue.size(),
                          pool.data(), pool.size(), texts, nullptr, &faultLine);
    if (fault != CatalogueFault::none)
        return "its texts' catalogue cannot be read (line " + std::to_string(faultLine) + ")";
    // The assignment copies the text, so `words` stays valid when `pool` is freed on return.
    words = texts[static_cast<uint32_t>(TextId::pressNowText)];
    return "";
}

std::string ProgramPressNowWords(const std::string& programPath, std::string& words) {
    Bytes catalogue;
    const std::string problem = ReadResource(programPath, kRcdataType, kTextCatalogueId, catalogue);
    if (!problem.empty())
        return problem;
    const std::string why = PressNowWordsOf(catalogue, words);
    return why.empty() ? "" : programPath + ": " + why;
}

std::string PressNowPicture(const std::string& words, const std::string& pictureWords, bool& drawn,
                            Resource& picture) {
    drawn = false;
    if (words == pictureWords)
        return "";
    // One buffer shared by all calls and overwritten by each, so calls must not overlap; the
    // picture gets its own copy of the bytes.
    static std::uint8_t file[kStimulusFileBytes];
    const std::string problem = MakePressNowFile(words, file);
    if (!problem.empty())
        return problem;
    // A bitmap resource is the .bmp file without its 14-byte file header.
    picture = {kBitmapType, kPressNowBitmapId, Bytes(file + 14, file + sizeof file)};
    drawn = true;
    return "";
}

}  // namespace program_resources
