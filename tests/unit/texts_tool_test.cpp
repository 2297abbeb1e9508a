// maskface-texts: the template holds every text with its original, and the
// check refuses each kind of entry the programs cannot use, naming it.
#include "texts_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "layout_check.h"
#include "screens/text_catalogue.h"
#include "stimulus_bitmaps.h"
#include "temp_folder.h"

namespace {

// A missing file reads as an empty string, so it shows up as a failed comparison in the test that
// uses it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Committed() {
    return ReadAll(std::string(MASKFACE_SOURCE_DIR) + "/res/texts.cat");
}

std::string English() {
    return ReadAll(std::string(MASKFACE_SOURCE_DIR) + "/texts/en.po");
}

// The template with every msgstr the copy of its msgid: the originals kept.
std::string TemplateKeepingOriginals() {
    // The template is walked line by line. Each msgid is collected with its quotes, then written
    // again in place of the msgstr that follows it; all other lines are copied.
    std::istringstream lines(TemplateOf());
    std::string po;
    std::string id;
    bool inId = false;
    // The first msgstr belongs to the PO header, whose msgid is empty. It must stay as it is, or
    // the header fields after it would no longer be its value.
    bool header = true;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("msgid ", 0) == 0) {
            // Only "msgid " is cut off. The quotes and escapes stay, so the value can follow
            // "msgstr " without being quoted again.
            id = line.substr(6);
            inId = true;
        } else if (line.rfind("msgstr ", 0) == 0 && !header) {
            po += "msgstr " + id + "\n";
            inId = false;
            // The template's own msgstr line is skipped here; falling through would write a second
            // msgstr for the entry.
            continue;
        } else if (line.rfind("msgstr ", 0) == 0) {
            header = false;
            inId = false;
        } else if (inId && !line.empty() && line[0] == '"') {
            // A msgid may go on over several quoted lines. They are kept as separate lines, so
            // msgid "" followed by "a" and "b" gives a msgstr of the same three parts. Once a
            // msgstr is met, inId is false and quoted lines are no longer collected.
            id += "\n" + line;
        }
        po += line + "\n";
    }
    return po;
}

// The text of a catalogue's key.
std::string TextOf(const std::string& catalogue, const std::string& key) {
    const size_t at = catalogue.find("\n" + key + "=");
    // The 2 stands for the newline before the key and the "=" after it. In "\nab=xy\n" with the
    // key "ab", the text starts at 4 and is 6 - 0 - 2 - 2 = 2 characters long. The escapes are
    // left as the catalogue writes them.
    return at == std::string::npos
               ? "(none)"
               : catalogue.substr(at + key.size() + 2,
                                  catalogue.find('\n', at + 1) - at - key.size() - 2);
}

TEST(TextsTemplate, KeepingEveryOriginalGivesTheProgramsOwnCatalogue) {
    std::string po = TemplateKeepingOriginals();
    // The template leaves the language open, and the check refuses a header without one, so the
    // test fills it in. The \\n is a backslash and an n in the PO text, not a line break.
    const std::string noLanguage = "\"Language: \\n\"";
    const size_t language = po.find(noLanguage);
    ASSERT_NE(language, std::string::npos);
    po.replace(language, noLanguage.size(), "\"Language: nb\\n\"");
    const Translation t = TranslationOf(po);
    // The message after << is evaluated only when the assertion fails, so problems[0] is not
    // touched while the list is empty.
    ASSERT_TRUE(t.problems.empty()) << t.problems[0];
    EXPECT_EQ(t.language, "nb");
    for (const TextKey& key : TextKeys) {
        // The comparison goes key by key, so the order of the lines and any comments in the
        // committed catalogue do not matter.
        EXPECT_EQ(TextOf(t.catalogue, key.key), TextOf(Committed(), key.key)) << key.key;
    }
}

TEST(TextsTemplate, EachEntryNamesItsScreenAndPlace) {
    const std::string po = TemplateOf();
    for (const TextKey& key : TextKeys) {
        SCOPED_TRACE(key.key);
        // The newline at the end keeps a key from matching a longer key that starts with it.
        const size_t at = po.find("#: " + std::string(key.key) + "\n");
        ASSERT_NE(at, std::string::npos);
        // The note on the place stands above the reference line, so it is searched backwards from
        // there; the msgctxt stands below it and is searched forwards.
        EXPECT_NE(po.rfind("#. " + std::string(key.where), at), std::string::npos);
        // Both searches must stop at the same spot: the first msgctxt after the reference has to
        // be this key's screen. Finding the screen's name alone could be met by a later entry.
        EXPECT_EQ(po.find("msgctxt \"" + std::string(key.screen) + "\"\n", at),
                  po.find("msgctxt", at));
    }
    // The Norwegian letters in UTF-8, as PO editors expect.
    EXPECT_NE(po.find("msgid \"G\xc3\xa5 videre\""), std::string::npos);
}

TEST(TextsCheck, EnglishTranslationPasses) {
    const Translation t = TranslationOf(English());
    ASSERT_TRUE(t.problems.empty()) << t.problems[0];
    EXPECT_EQ(t.language, "en");
    EXPECT_EQ(TextOf(t.catalogue, "title.button"), "Continue");
    EXPECT_EQ(t.pressNowWords, "Press now!");
}

// The English programs of the release are built from res/english/, which must
// be what maskface-texts makes of texts/en.po (make_translation writes it anew).
TEST(TextsEnglish, CheckedInResourcesAreWhatTheToolsMakeOfTheTranslation) {
    const Translation t = TranslationOf(English());
    ASSERT_TRUE(t.problems.empty()) << t.problems[0];
    const std::string folder = std::string(MASKFACE_SOURCE_DIR) + "/res/english/";
    // The files are compared inside EXPECT_TRUE, so a difference prints the advice below instead
    // of both files in full.
    EXPECT_TRUE(ReadAll(folder + "texts.cat") == t.catalogue)
        << "res/english/texts.cat is not texts/en.po's catalogue: run make_translation texts/en.po "
           "res/english";
    static std::uint8_t picture[kStimulusFileBytes];
    // An empty string means that the picture was made; anything else is printed by the assertion.
    ASSERT_EQ(MakePressNowFile(t.pressNowWords, picture), "");
    EXPECT_TRUE(ReadAll(folder + "stimulus_2001_press_now.bmp") ==
                std::string(reinterpret_cast<const char*>(picture), sizeof picture))
        << "res/english/stimulus_2001_press_now.bmp is not the picture of \"" << t.pressNowWords
        << "\"";
}

// The English file with one entry's msgstr line replaced.
std::string EnglishWith(const std::string& msgstrLine, const std::string& replacement) {
    std::string po = English();
    const size_t at = po.find(msgstrLine);
    // An ASSERT cannot be used here, as it returns without a value. If the line is not found the
    // failure is recorded and the file comes back unchanged.
    EXPECT_NE(at, std::string::npos) << msgstrLine;
    return at == std::string::npos ? po : po.replace(at, msgstrLine.size(), replacement);
}

TEST(TextsCheck, RefusesWhatTheProgramsCannotUseNamingTheEntry) {
    struct Case {
        const char* what;
        std::string po;
        const char* problem;  // a problem the check names
    };
    const std::string female = "msgstr \"Female\"";
    // Each case changes one place in the good English file. The bytes C5 81 are the UTF-8 form of
    // U+0141, and their literal is split because "ad" would otherwise be read as more hex digits
    // of \x81. "100% Female" counts as a placeholder because printf takes a space as a flag and F
    // as a conversion. The problem may be just a part of the message, as with "too wide for the
    // picture: ", where the rest is left open.
    const Case cases[] = {
        {"an entry missing",
         EnglishWith("msgctxt \"gender\"\nmsgid \"Mann\"\nmsgstr \"Male\"\n", ""),
         "[gender] gender.male: missing"},
        {"a character outside Windows-1252",
         EnglishWith(female,
                     "msgstr \"\xc5\x81"
                     "ady\""),
         "[gender] gender.female: U+0141 \"\xc5\x81\" is not a character of Windows-1252"},
        {"a placeholder lost", EnglishWith("msgstr \"Block %u of %u\"", "msgstr \"Block %u\""),
         "[block title] title.text: the placeholders must be %u%u"},
        {"a per cent sign that is a directive", EnglishWith(female, "msgstr \"100% Female\""),
         "[gender] gender.female: the placeholders must be none"},
        {"an entry left empty", EnglishWith(female, "msgstr \"\""),
         "[gender] gender.female: not translated"},
        {"no language", EnglishWith("\"Language: en\\n\"", "\"Language: \\n\""),
         "the header has no Language"},
        {"not a PO file", "msgid \"x\nmsgstr \"\"\n", "not a PO file: line 1"},
        {"press-now words the picture's font lacks",
         EnglishWith("msgstr \"Press now!\"", "msgstr \"Press \xc2\xa9 now!\""),
         "[trial block] press_now.text: the picture's font has no letter for \"\xc2\xa9\""},
        {"press-now words too wide for the picture",
         EnglishWith("msgstr \"Press now!\"",
                     "msgstr \"Please press one of the two keys now, without waiting\""),
         "[trial block] press_now.text: too wide for the picture: "},
        {"press-now words on three lines",
         EnglishWith("msgstr \"Press now!\"", "msgstr \"Press\\nnow\\n!\""),
         "[trial block] press_now.text: the picture holds two lines at the most"},
        {"an entry the programs lack",
         English() + "\nmsgctxt \"gender\"\nmsgid \"Annet\"\nmsgstr \"Other\"\n",
         "[gender] is not a text of the programs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Translation t = TranslationOf(c.po);
        // This has to stop the case, because problems[0] is used below.
        ASSERT_FALSE(t.problems.empty());
        // One problem is enough to withhold the whole catalogue, so a half-usable one cannot be
        // passed on.
        EXPECT_TRUE(t.catalogue.empty());
        bool named = false;
        for (const std::string& problem : t.problems) {
            // One change may raise several problems, so the expected one may stand anywhere in the
            // list.
            named = named || problem.find(c.problem) != std::string::npos;
        }
        EXPECT_TRUE(named) << t.problems[0];
    }
}

TEST(TextsCheck, FuzzyEntriesAreRefusedUntilReviewed) {
    std::string po = English();
    // The flag line goes directly above the entry's msgctxt, which makes it part of that entry. If
    // the entry were not found, insert would throw std::out_of_range.
    po.insert(po.find("msgctxt \"gender\"\nmsgid \"Kvinne\""), "#, fuzzy\n");
    const Translation t = TranslationOf(po);
    // The entry is still translated, so the mark alone must be what refuses it.
    ASSERT_EQ(t.problems.size(), 1u);
    EXPECT_NE(t.problems[0].find("[gender] gender.female: marked fuzzy"), std::string::npos);
}

// The English file with the translation of one key replaced.
std::string EnglishWithText(const std::string& key, const std::string& text,
                            std::string po = English()) {
    const size_t entry = po.find("#: " + key + "\n");
    EXPECT_NE(entry, std::string::npos) << key;
    const size_t from = po.find("msgstr ", entry);
    // An entry ends at the blank line after it, so a msgstr of several lines is replaced as a
    // whole. The last entry has no blank line after it; find then gives npos and min brings that
    // back to the end of the file.
    const size_t to = std::min(po.find("\n\n", from), po.size());
    std::string quoted = "msgstr \"";
    for (char c : text) {
        // Line breaks and quotes are escaped for PO. Backslashes are passed through, so the text
        // given here must not rely on having them escaped.
        quoted += c == '\n'  ? std::string("\\n")
                  : c == '"' ? std::string("\\\"")
                             : std::string(1, c);
    }
    return po.replace(from, to - from, quoted + "\"");
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The layout check: every screen of every condition on the simulated desktop
// at 96, 120 and 144 dpi.
TEST(TextsLayout, TheNorwegianAndTheEnglishTextsFitAtEveryDpi) {
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // every problem found.
    EXPECT_EQ(LayoutProblemsOf(Committed()), std::vector<std::string>{});
    const Translation english = TranslationOf(English());
    ASSERT_TRUE(english.problems.empty());
    EXPECT_EQ(LayoutProblemsOf(english.catalogue), std::vector<std::string>{});
}

// A translation may give several entries one text: the labels of every block
// alike, both instructions boxes alike, a button word that is also an option.
TEST(TextsLayout, EntriesSharingATextAreEachLaidOut) {
    std::string po = English();
    for (const char* key : {"block.leftright.left", "block.leftright.right",
                            "block.recognition.left", "block.recognition.right"}) {
        // The changed file is handed back in, so the replacements add up; without the third
        // argument each call would start from the English file again.
        po = EnglishWithText(key, "D or K", po);
    }
    po = EnglishWithText("instructions.plain", "Press D or K.", po);
    po = EnglishWithText("instructions.feedback", "Press D or K.", po);
    // The option now reads the same as the button, so a control cannot be told from another by its
    // text alone.
    po = EnglishWithText("gender.female", "Continue", po);
    const Translation t = TranslationOf(po);
    ASSERT_TRUE(t.problems.empty()) << t.problems[0];
    EXPECT_EQ(LayoutProblemsOf(t.catalogue), std::vector<std::string>{});
}

// The pixels follow from the desktop's Arial metrics: the 14-point font at
// 96 dpi has lines of 21 pixels, "x" is 10 pixels wide and "Continue " 83;
// the layout box is 1024 x 768 at (128, 128).
TEST(TextsLayout, NamesATextTooLongForItsScreenWithItsEntryDpiAndPixels) {
    struct Case {
        const char* what;
        const char* key;
        std::string text;
        std::vector<std::string> problems;  // all the check finds, in its order
    };
    // The 96 dpi figures can be worked out by hand. The 34 line breaks make 35 lines: 128 + 35 x
    // 21 = 863, which is 863 - 854 = 9 pixels into the button. The wide button ends at 640 + 10822
    // / 2 = 6051, and the box ends at 128 + 1024 = 1152, so 4899 pixels stick out. The long word
    // is 1500 - 1024 = 476 pixels too wide. A change to the fonts or the layout means working
    // these out anew.
    const Case cases[] = {
        // 35 lines from the box's top end at 863; the button, two lines
        // high, starts at 854. At 144 dpi the lines (31 pixels) fit above it.
        {"a body text that runs into the button",
         "intro.test",
         Repeated("Read this line.\n", 34),
         {"[block introduction] intro.test at 96 dpi: its text runs 9 px into the button "
          "\"Continue\" (intro.button)",
          "[block introduction] intro.test at 120 dpi: its text runs 2 px into the button "
          "\"Continue\" (intro.button)"}},
        // 130 x 83 pixels and two average characters each side: 10822 pixels,
        // centred on the box.
        {"a button label too wide",
         "title.button",
         Repeated("Continue ", 130),
         {"[block title] title.button at 96 dpi: its button reaches 4899 px beyond the layout "
          "box at its right",
          "[block title] title.button at 120 dpi: its button reaches 5815 px beyond the layout "
          "box at its right",
          "[block title] title.button at 144 dpi: its button reaches 7186 px beyond the layout "
          "box at its right"}},
        // 150 x 10 pixels in a text as wide as the box.
        {"a word wider than its control",
         "goodbye.text",
         "Thank you " + Repeated("x", 150),
         {"[goodbye] goodbye.text at 96 dpi: the word \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" "
          "is 476 px wider than its control",
          "[goodbye] goodbye.text at 120 dpi: the word "
          "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" "
          "is 520 px wider than its control",
          "[goodbye] goodbye.text at 144 dpi: the word "
          "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" "
          "is 564 px wider than its control"}},
        // The labels sit over the picture, which starts 256 pixels above
        // the box's middle.
        {"a label beside the picture too long",
         "block.leftright.left",
         Repeated("Happy face on the left ", 30),
         {"[trial block] block.leftright.left at 96 dpi: its text runs 43 px into the picture",
          "[trial block] block.leftright.left at 120 dpi: its text runs 38 px into the picture",
          "[trial block] block.leftright.left at 144 dpi: its text runs 20 px into the picture"}},
        {"an option's word wider than the room beside its radio button",
         "gender.female",
         "Woman" + Repeated("n", 120),
         {"[gender] gender.female at 96 dpi: the word \"Womannnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\" "
          "is 386 px wider than the room beside its radio button",
          "[gender] gender.female at 120 dpi: the word "
          "\"Womannnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\" "
          "is 385 px wider than the room beside its radio button",
          "[gender] gender.female at 144 dpi: the word "
          "\"Womannnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\" "
          "is 508 px wider than the room beside its radio button"}},
        {"a box taller than the screen",
         "instructions.plain",
         Repeated("Press D.\n", 60),
         {"[instructions box] instructions.plain at 96 dpi: the box is 198 px taller than the "
          "layout box",
          "[instructions box] instructions.plain at 120 dpi: the box is 213 px taller than the "
          "layout box",
          "[instructions box] instructions.plain at 144 dpi: the box is 228 px taller than the "
          "layout box"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Translation t = TranslationOf(EnglishWithText(c.key, c.text));
        // These texts must pass the check of the translation itself, so that whatever is found
        // below comes from the layout alone.
        ASSERT_TRUE(t.problems.empty()) << t.problems[0];
        EXPECT_EQ(LayoutProblemsOf(t.catalogue), c.problems);
    }
}

// The tool's output and exit status: the layout's problems as the others.
TEST(TextsLayout, CheckFailsWithTheLayoutsProblems) {
    const TempFolder folder("texts");
    const std::string po = folder / "texts-long-title.po";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the tool opens it. The text keeps both %u, which leaves its length as the
    // only thing wrong.
    std::ofstream(po, std::ios::binary)
        << EnglishWithText("title.text", "Block %u of %u " + Repeated("and more words ", 40));
    std::ostringstream out, err;
    // The tool runs inside the test here, with string streams for its output; a file the programs
    // cannot use gives 1.
    EXPECT_EQ(RunTextsTool({"check", po}, out, err), 1);
    // Each problem is printed after the path of the file it was found in.
    EXPECT_NE(out.str().find(po + ": [block title] title.text at 96 dpi: its text runs 414 px into "
                                  "the button \"Continue\" (title.button)\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(po + ": [block title] title.text at 144 dpi: its text reaches 548 px "
                                  "beyond the layout box at its top\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("the programs cannot use this file"), std::string::npos);
}

TEST(TextsTool, VersionMarkNamesTheLanguageInAsciiAndTheSumsPrefix) {
    const std::string sum = "5a1810ecf13ee0e20fe6ff40ec6aa543876e3b5ae421aea799198f13dd812a93";
    // The mark takes just the first twelve characters of the sum.
    EXPECT_EQ(VersionMarkOf("de", sum), ".texts-de-5a1810ecf13e");
    EXPECT_EQ(VersionMarkOf("pt_BR", sum), ".texts-pt-BR-5a1810ecf13e");
    // The replacement goes byte by byte: the space and the two UTF-8 bytes of the letter give
    // three hyphens, and the separator before the sum makes the fourth.
    EXPECT_EQ(VersionMarkOf("nb \xc3\xb8", sum), ".texts-nb----5a1810ecf13e");
}

TEST(TextsTool, ExitStatusSaysWhetherTheProgramsCanUseTheFile) {
    const TempFolder folder("texts");
    const std::string made = folder / "texts-template.po";
    const std::string tool = MASKFACE_TEXTS_TOOL;
    // The paths stand in single quotes so that the shell keeps one with a space in it together.
    EXPECT_EQ(std::system((tool + " template '" + made + "' > /dev/null").c_str()), 0);
    // The command must write just what TemplateOf gives, with nothing added.
    EXPECT_EQ(ReadAll(made), TemplateOf());
    // The bare template is not translated.
    EXPECT_NE(std::system((tool + " check '" + made + "' > /dev/null").c_str()), 0);
    const std::string english = std::string(MASKFACE_SOURCE_DIR) + "/texts/en.po";
    EXPECT_EQ(std::system((tool + " check '" + english + "' > /dev/null").c_str()), 0);
    // system returns a wait status, from which WEXITSTATUS takes the exit code; comparing with 0
    // needs no such step. A check without a file is wrong use and gives 2, while a file that is
    // not there gives 1 below.
    EXPECT_EQ(WEXITSTATUS(std::system((tool + " check > /dev/null 2>&1").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(
                  std::system((tool + " check '" + folder / "none.po" + "' 2>/dev/null").c_str())),
              1);
}

// The layout check's own command, as the Windows tool starts each run: the
// catalogue on standard input, a line a finding on standard output (P a
// problem, S an entry seen, F a run that did not reach its end).
TEST(TextsLayout, OneRunStartedAsAChildReportsItsFindingsOnStandardOutput) {
    const TempFolder folder("texts-run");
    const Translation t =
        TranslationOf(EnglishWithText("goodbye.text", "Thank you " + Repeated("x", 150)));
    ASSERT_TRUE(t.problems.empty()) << t.problems[0];
    const std::string catalogue = folder / "texts.cat";
    // As a temporary, the stream is closed by the end of the statement, so the child finds the
    // whole catalogue on its input.
    std::ofstream(catalogue, std::ios::binary) << t.catalogue;
    const std::string tool = MASKFACE_TEXTS_TOOL;
    const std::string findings = folder / "findings";
    // The run ends with 0 although it finds a problem: its findings are told by the lines it
    // prints, not by its status.
    ASSERT_EQ(
        std::system((tool + " layout-run 1 96 < '" + catalogue + "' > '" + findings + "'").c_str()),
        0);
    const std::string lines = ReadAll(findings);
    EXPECT_NE(lines.find("P[goodbye] goodbye.text at 96 dpi: the word "
                         "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is 476 px wider than its "
                         "control\n"),
              std::string::npos)
        << lines;
    // The newlines on both sides make this a whole line, so the same characters inside a problem's
    // text would not do.
    EXPECT_NE(lines.find("\nS0\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("\nF"), std::string::npos) << lines;
    // Wrong arguments one by one: none at all, a first number of 0 or 7, a dpi that is not among
    // those checked, a word for a number, and one argument too many. Input comes from /dev/null,
    // so a run that did start would not wait for a catalogue.
    for (const char* wrong : {"layout-run", "layout-run 0 96", "layout-run 7 96",
                              "layout-run 1 100", "layout-run one 96", "layout-run 1 96 x"}) {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(
            WEXITSTATUS(std::system((tool + " " + wrong + " < /dev/null 2>/dev/null").c_str())), 2);
    }
}

}  // namespace
