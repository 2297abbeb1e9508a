// The catalogue of the texts the screens show: its keys, what each one is,
// and the reading of a catalogue's bytes. The programs carry the catalogue as
// a resource (kTextCatalogueId); a translation replaces it after the build.
#pragma once

#include <cstddef>
#include <cstdint>

// RCDATA resource 3100: the catalogue, Windows-1252 text of lines KEY=TEXT
// (with "\n" a line break and "\\" a backslash); lines starting with "#" and
// empty lines are comments.
inline constexpr uint16_t kTextCatalogueId = 3100;
// The longest text a catalogue may hold, in bytes.
inline constexpr size_t kTextRoom = 2048;

enum class TextId : uint32_t {
    selectorPrompt,
    laboratoryButton,
    laboratoryPrompt,
    titleButton,
    titleText,
    introButton,
    introPractice,
    introTest,
    leftRightLeft,
    leftRightRight,
    recognitionLeft,
    recognitionRight,
    instructionsCaption,
    instructionsFeedback,
    instructionsPlain,
    feedbackCaption,
    feedbackText,
    pressNowText,
    demographyButton,
    demographyText,
    genderButton,
    genderQuestion,
    genderFemale,
    genderMale,
    handednessButton,
    handednessQuestion,
    handednessLeft,
    handednessRight,
    handednessBoth,
    ageButton,
    agePrompt,
    goodbyeButton,
    goodbyeText,
};
inline constexpr uint32_t kTextCount = static_cast<uint32_t>(TextId::goodbyeText) + 1;

// What a translator needs to know of one text.
struct TextKey {
    const char* key;           // the catalogue's key
    const char* screen;        // the screen it appears on
    const char* where;         // where on the screen, and the space it has
    const char* placeholders;  // its formatting directives in order ("%u%u"), or ""
};
extern const TextKey TextKeys[kTextCount];

// The formatting directives of a text in order, "%%" included, written into
// out (room bytes, NUL-terminated); false if a directive is cut off at the
// end or out is too small.
bool PlaceholdersOf(const char* text, char* out, size_t room);

// Why a catalogue cannot be read.
enum class CatalogueFault : uint32_t {
    none,
    badLine,            // a line without "=", or an escape other than \n and \\ .
    unknownKey,         // a key the programs do not have
    repeatedKey,        // a key given twice
    missingKey,         // a key not given
    wrongPlaceholders,  // a text whose directives differ from its key's
    emptyText,          // a text of no characters (it would end a MultiString)
    tooLong,            // a text longer than kTextRoom, or more than the pool holds
};

// Reads a catalogue into pool (room bytes): texts[i] points at the NUL-
// terminated text of TextKeys[i]. On a fault, faultKey (when not null)
// receives the index of the key concerned (or kTextCount) and faultLine the
// line number.
CatalogueFault ReadTextCatalogue(const char* bytes, size_t size, char* pool, size_t room,
                                 const char* texts[kTextCount], uint32_t* faultKey = nullptr,
                                 uint32_t* faultLine = nullptr);
