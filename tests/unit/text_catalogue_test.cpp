// The reading of the texts' catalogue: the committed one, and every way a
// catalogue put into a program can be wrong.
#include "screens/text_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Read in binary so that the single-byte letters and the line ends reach the reader as they are on
// disk. A file that cannot be opened gives an empty string, not an exception.
std::string Committed() {
    std::ifstream in(std::string(MASKFACE_SOURCE_DIR) + "/res/texts.cat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result of one ReadOf. The texts are filled only when the fault is none, so a test has to
// assert the fault before it indexes them.
struct Read {
    CatalogueFault fault;
    uint32_t key;
    uint32_t line;
    std::vector<std::string> texts;
};

Read ReadOf(const std::string& bytes) {
    // Room for each key's longest text and its terminator. The pool is static, so every call
    // writes over the one before it.
    static char pool[kTextCount * (kTextRoom + 1)];
    const char* texts[kTextCount];
    Read read{};
    read.fault = ReadTextCatalogue(bytes.data(), bytes.size(), pool, sizeof pool, texts, &read.key,
                                   &read.line);
    // After a fault the pointers may never have been set, so they are read only when there was
    // none.
    if (read.fault == CatalogueFault::none) {
        for (const char* text : texts) {
            // This copies the text out of the pool, so a Read stays valid after the next call.
            read.texts.push_back(text);
        }
    }
    return read;
}

// The committed catalogue with the line of `key` replaced by `line` (or
// removed when it is empty), or with `line` added when the key has none.
std::string WithLine(const std::string& key, const std::string& line) {
    std::string bytes = Committed();
    // The newline in front ties the key to the start of a line, so a key that is the tail of a
    // longer one is not matched. A key on the very first line would not be found.
    const size_t at = bytes.find("\n" + key + "=");
    if (at == std::string::npos) {
        return bytes + line + "\n";
    }
    const size_t end = bytes.find('\n', at + 1);
    // The range runs from the key's first letter through the line's own newline. In "\nk=ab\n", at
    // is 0 and end is 5, so the five characters "k=ab\n" are replaced. An empty line therefore
    // leaves no blank line behind.
    return bytes.replace(at + 1, end - at, line.empty() ? "" : line + "\n");
}

// The position in TextKeys is also the position in the read texts. An unknown key gives
// kTextCount, the value the reader reports when a fault has no key; it is no valid index into the
// texts.
uint32_t IndexOf(const std::string& key) {
    for (uint32_t i = 0; i < kTextCount; ++i) {
        if (key == TextKeys[i].key) {
            return i;
        }
    }
    return kTextCount;
}

TEST(TextCatalogue, CommittedOneHoldsEveryTextInWindows1252) {
    const Read read = ReadOf(Committed());
    ASSERT_EQ(read.fault, CatalogueFault::none) << "line " << read.line;
    ASSERT_EQ(read.texts.size(), kTextCount);
    // The escapes give line breaks, and the Norwegian letters are single bytes.
    EXPECT_EQ(read.texts[IndexOf("laboratory.prompt")], "Lab nr (485, 486, 487 osv):\n");
    EXPECT_EQ(read.texts[IndexOf("goodbye.button")], "Fullf\xf8r");
    EXPECT_EQ(read.texts[IndexOf("title.text")], "Blokk %u av %u");
    EXPECT_EQ(read.texts[IndexOf("demography.text")],
              "DEMOGRAFI  (1 min)\n\n\nI denne delen har vi noen f\xe5 sp\xf8rsm\xe5l om deg.");
}

TEST(TextCatalogue, EscapesAndLineEndsAreRead) {
    // After C++ unescaping the line holds a, two backslashes, b, a backslash with n, c and a
    // carriage return. The reader must make one backslash and one line feed of the escapes and
    // drop the carriage return, so a catalogue with CRLF line ends reads the same.
    const Read read = ReadOf(WithLine("goodbye.text", "goodbye.text=a\\\\b\\nc\r"));
    ASSERT_EQ(read.fault, CatalogueFault::none);
    EXPECT_EQ(read.texts[IndexOf("goodbye.text")], "a\\b\nc");
}

TEST(TextCatalogue, FaultsNameTheirKey) {
    struct Case {
        const char* what;
        std::string bytes;
        CatalogueFault fault;
        const char* key;  // nullptr: no key
    };
    // Each case breaks one thing in an otherwise good catalogue. The NUL case gives its length, 12
    // for "gender.male=" and 5 for the rest, because a plain literal would end at the NUL. The
    // cases on gender.other add a line, as the catalogue has no such key, so no real key goes
    // missing.
    const Case cases[] = {
        {"a key left out", WithLine("gender.male", ""), CatalogueFault::missingKey, "gender.male"},
        {"a key twice", Committed() + "gender.male=Mann\n", CatalogueFault::repeatedKey,
         "gender.male"},
        {"a key the programs lack", WithLine("gender.other", "gender.other=Annet"),
         CatalogueFault::unknownKey, nullptr},
        {"a line without =", WithLine("gender.other", "gender.male Mann"), CatalogueFault::badLine,
         nullptr},
        {"an unknown escape", WithLine("gender.male", "gender.male=Ma\\tnn"),
         CatalogueFault::badLine, "gender.male"},
        {"an escape cut off", WithLine("gender.male", "gender.male=Mann\\"),
         CatalogueFault::badLine, "gender.male"},
        {"a NUL in a text", WithLine("gender.male", std::string("gender.male=Ma\0nn", 17)),
         CatalogueFault::badLine, "gender.male"},
        {"an empty text", WithLine("gender.male", "gender.male="), CatalogueFault::emptyText,
         "gender.male"},
        {"a placeholder lost", WithLine("title.text", "title.text=Block %u"),
         CatalogueFault::wrongPlaceholders, "title.text"},
        {"a placeholder of another kind", WithLine("title.text", "title.text=Block %s of %u"),
         CatalogueFault::wrongPlaceholders, "title.text"},
        {"a placeholder added", WithLine("gender.male", "gender.male=Mann %n"),
         CatalogueFault::wrongPlaceholders, "gender.male"},
        {"a per cent sign lost", WithLine("feedback.text", "feedback.text=Correct: %lu %lu ms"),
         CatalogueFault::wrongPlaceholders, "feedback.text"},
        {"a directive cut off", WithLine("gender.male", "gender.male=Mann 5%"),
         CatalogueFault::wrongPlaceholders, "gender.male"},
        {"a text too long",
         WithLine("goodbye.text", "goodbye.text=" + std::string(kTextRoom + 1, 'x')),
         CatalogueFault::tooLong, "goodbye.text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = ReadOf(c.bytes);
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(read.key, c.key == nullptr ? kTextCount : IndexOf(c.key));
    }
}

// The other side of the limit from the "too long" case above, which has one character more. The
// terminator does not count towards kTextRoom.
TEST(TextCatalogue, TheLongestTextFits) {
    const Read read =
        ReadOf(WithLine("goodbye.text", "goodbye.text=" + std::string(kTextRoom, 'x')));
    ASSERT_EQ(read.fault, CatalogueFault::none);
    EXPECT_EQ(read.texts[IndexOf("goodbye.text")].size(), kTextRoom);
}

}  // namespace
