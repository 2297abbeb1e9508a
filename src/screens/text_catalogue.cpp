/*
 * Turns the bytes of a catalogue into NUL-terminated texts, checking each against a fixed table of
 * keys. ReadTextCatalogue goes through the bytes once, line by line: it looks the key up, decodes
 * the text into the caller's pool and compares its formatting directives, collected by
 * PlaceholdersOf, with those the table expects. The first fault ends the reading, so the texts are
 * complete only when the result is none. The texts point into the pool, which must outlive them.
 */
#include "screens/text_catalogue.h"

#include <cstring>

// The rows stand in the order of TextId, since a row's index is also the index of its text. The
// compiler notices neither swapped rows nor a missing one, so a new text needs its row and its
// enumerator at the same place.
const TextKey TextKeys[kTextCount] = {
    {"selector.prompt", "condition selector",
     "the question above the six condition buttons (shown to the experimenter)", ""},
    {"laboratory.button", "laboratory", "the continue button below the text", ""},
    {"laboratory.prompt", "laboratory", "the question above the entry field", ""},
    {"title.button", "block title", "the continue button below the text", ""},
    {"title.text", "block title", "the title in the screen's middle: block number, block count",
     "%u%u"},
    {"intro.button", "block introduction", "the continue button below the text", ""},
    {"intro.practice", "block introduction",
     "the body text before the practice blocks 1 and 5, wrapped in the text box", ""},
    {"intro.test", "block introduction",
     "the body text before the test blocks 2 to 4 and 6 to 8, wrapped in the text box", ""},
    {"block.leftright.left", "trial block",
     "the label left of the picture in blocks 1 to 8 (key D), one line per line break", ""},
    {"block.leftright.right", "trial block",
     "the label right of the picture in blocks 1 to 8 (key K), one line per line break", ""},
    {"block.recognition.left", "trial block",
     "the label left of the picture in blocks 9 to 12 (key D), one line per line break", ""},
    {"block.recognition.right", "trial block",
     "the label right of the picture in blocks 9 to 12 (key K), one line per line break", ""},
    {"instructions.caption", "instructions box", "the title bar of the box before each block", ""},
    {"instructions.feedback", "instructions box",
     "the box before the practice blocks (with feedback); the keys D and K cannot change", ""},
    {"instructions.plain", "instructions box",
     "the box before the test and recognition blocks; the keys D and K cannot change", ""},
    {"feedback.caption", "feedback box", "the title bar of the box after a practice block", ""},
    {"feedback.text", "feedback box",
     "the box after a practice block: per cent correct, mean response time in ms", "%lu%%%lu"},
    {"press_now.text", "trial block",
     "the words of the \"press now\" picture of the recognition blocks, drawn in a pixel "
     "font: about 9 letters a line at full size or 13 smaller, two lines at the most (split at a "
     "line break or a space)",
     ""},
    {"demography.button", "demography introduction", "the continue button below the text", ""},
    {"demography.text", "demography introduction", "the body text, wrapped in the text box", ""},
    {"gender.button", "gender", "the continue button below the text", ""},
    {"gender.question", "gender", "the question above the options", ""},
    {"gender.female", "gender", "the first option, a radio button", ""},
    {"gender.male", "gender", "the second option, a radio button", ""},
    {"handedness.button", "handedness", "the continue button below the text", ""},
    {"handedness.question", "handedness", "the question above the options", ""},
    {"handedness.left", "handedness", "the first option, a radio button", ""},
    {"handedness.right", "handedness", "the second option, a radio button", ""},
    {"handedness.both", "handedness", "the third option, a radio button", ""},
    {"age.button", "age", "the continue button below the text", ""},
    {"age.prompt", "age", "the question above the entry field", ""},
    {"goodbye.button", "goodbye", "the finish button below the text", ""},
    {"goodbye.text", "goodbye", "the body text, wrapped in the text box", ""},
};

bool PlaceholdersOf(const char* text, char* out, size_t room) {
    size_t length = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at != '%') {
            continue;
        }
        const char* start = at;
        // The scan that follows tests for NUL separately because strchr also finds the terminator
        // of its set, and would run past the end of a text cut off after "%".
        ++at;
        // Flags, width and the length modifiers, then the conversion.
        while (*at != '\0' && std::strchr("-+ #0123456789.lhI", *at) != nullptr) {
            ++at;
        }
        if (*at == '\0') {
            return false;
        }
        // From "%" to the conversion letter, both included. The loop then steps past that letter,
        // so the second "%" of "%%" starts no new directive: "%lu%%%lu" splits into "%lu", "%%"
        // and "%lu".
        const size_t directive = static_cast<size_t>(at - start) + 1;
        if (length + directive + 1 > room) {
            return false;
        }
        std::memcpy(out + length, start, directive);
        length += directive;
    }
    if (length + 1 > room) {
        return false;
    }
    out[length] = '\0';
    return true;
}

namespace {

int KeyIndex(const char* key, size_t length) {
    for (uint32_t i = 0; i < kTextCount; ++i) {
        // The catalogue's key ends at "=" and not at a NUL, so the lengths are compared first; a
        // key that is only the beginning of another does not match it.
        if (std::strlen(TextKeys[i].key) == length &&
            std::memcmp(TextKeys[i].key, key, length) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

CatalogueFault ReadTextCatalogue(const char* bytes, size_t size, char* pool, size_t room,
                                 const char* texts[kTextCount], uint32_t* faultKey,
                                 uint32_t* faultLine) {
    uint32_t key = kTextCount;
    uint32_t line = 0;
    // Captures by reference, so it reports key and line as they stand at the moment of the fault.
    auto fault = [&](CatalogueFault why) {
        if (faultKey != nullptr) {
            *faultKey = key;
        }
        if (faultLine != nullptr) {
            *faultLine = line;
        }
        return why;
    };
    for (uint32_t i = 0; i < kTextCount; ++i) {
        texts[i] = nullptr;
    }
    size_t used = 0;
    size_t at = 0;
    while (at < size) {
        ++line;
        // Until this line's key is known, a fault must not name the key of the line before.
        key = kTextCount;
        const char* start = bytes + at;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', size - at));
        const size_t length = end == nullptr ? size - at : static_cast<size_t>(end - start);
        // Steps over the newline too. After a last line without one, at becomes size + 1, which
        // also ends the loop.
        at += length + 1;
        size_t lineLength = length;
        if (lineLength > 0 && start[lineLength - 1] == '\r') {
            --lineLength;
        }
        if (lineLength == 0 || start[0] == '#') {
            continue;
        }
        // The first "=" divides the line; later ones belong to the text. Spaces around it are
        // kept, so "age.button =" is an unknown key.
        const char* equals = static_cast<const char*>(std::memchr(start, '=', lineLength));
        if (equals == nullptr) {
            return fault(CatalogueFault::badLine);
        }
        const int index = KeyIndex(start, static_cast<size_t>(equals - start));
        if (index < 0) {
            return fault(CatalogueFault::unknownKey);
        }
        key = static_cast<uint32_t>(index);
        if (texts[key] != nullptr) {
            return fault(CatalogueFault::repeatedKey);
        }
        char* text = pool + used;
        for (const char* c = equals + 1; c < start + lineLength; ++c) {
            char byte = *c;
            if (byte == '\0') {
                return fault(CatalogueFault::badLine);
            }
            if (byte == '\\') {
                // Moves on to the escaped character. The end of the line is tested before that
                // character is read, so a lone backslash there is a bad line.
                ++c;
                if (c == start + lineLength || (*c != 'n' && *c != '\\')) {
                    return fault(CatalogueFault::badLine);
                }
                byte = *c == 'n' ? '\n' : '\\';
            }
            // Room is needed for this byte and the closing NUL. The length counts decoded bytes,
            // an escape being one: with 2047 stored another still goes in, with 2048 the text is
            // too long.
            if (used + 2 > room || static_cast<size_t>(pool + used - text) >= kTextRoom) {
                return fault(CatalogueFault::tooLong);
            }
            pool[used++] = byte;
        }
        // Matters for a text without characters, for which the loop above has reserved no byte for
        // the NUL.
        if (used + 1 > room) {
            return fault(CatalogueFault::tooLong);
        }
        pool[used++] = '\0';
        if (*text == '\0') {
            return fault(CatalogueFault::emptyText);
        }
        // The directives must agree in spelling and order: "%d" does not pass for "%u". A plain
        // per cent sign counts as well, so "50 % of" yields "% o" and fails where no directives
        // are expected.
        char placeholders[64];
        if (!PlaceholdersOf(text, placeholders, sizeof placeholders) ||
            std::strcmp(placeholders, TextKeys[key].placeholders) != 0) {
            return fault(CatalogueFault::wrongPlaceholders);
        }
        // Stored only after all checks of the line; a non-null entry therefore also marks the key
        // as given.
        texts[key] = text;
    }
    for (key = 0; key < kTextCount; ++key) {
        if (texts[key] == nullptr) {
            line = 0;
            return fault(CatalogueFault::missingKey);
        }
    }
    return CatalogueFault::none;
}
