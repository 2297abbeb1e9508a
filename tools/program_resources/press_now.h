// The "Trykk n\xe5!" picture (bitmap 2001) of programs whose texts are a
// translation: its words are a text of the catalogue (resource 3100), so
// programs that say other words get the picture drawn anew in them. Both
// lab tools that rewrite the programs keep the picture and the catalogue
// in step: maskface-texts when it puts in a translation, maskface-stimuli
// when it puts a lab's faces into translated programs.
#pragma once

#include <string>

#include "resource_update.h"

namespace program_resources {

inline constexpr std::uint16_t kPressNowBitmapId = 2001;

// The words of the drawn picture of res/ and of a lab's set, Windows-1252.
inline constexpr const char* kOriginalPressNowWords = "Trykk n\xe5!";

// The picture's words in a catalogue's bytes (Windows-1252, line breaks as
// "\n"); "" or why the catalogue cannot be read.
std::string PressNowWordsOf(const Bytes& catalogue, std::string& words);

// The same for the catalogue a program file carries (Windows only).
std::string ProgramPressNowWords(const std::string& programPath, std::string& words);

// What resource 2001 of programs that are to show `words` must hold, when the
// picture they would otherwise get shows `pictureWords`: nothing new
// (`drawn` false) when the two are the same, so that a picture of the lab's
// own is kept; else the picture drawn in `words` (a bitmap resource: the
// .bmp without its file header). "" or why the picture cannot hold them.
std::string PressNowPicture(const std::string& words, const std::string& pictureWords, bool& drawn,
                            Resource& picture);

}  // namespace program_resources
