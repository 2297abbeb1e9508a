// The report's page in headless Chromium: it loads without a request leaving
// the file, and prints on A4 within its width. Each case starts the browser,
// so these are the slow tests of the built tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "results_tool.h"
#include "unit/report_runs.h"
#include "unit/results_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace results_tool;
using namespace results_test;

using Report = ResultsFolderTest;

// Chromium from MASKFACE_CHROMIUM or the PATH, or empty when there is none.
std::string FindChromium() {
    if (const char* given = std::getenv("MASKFACE_CHROMIUM"); given != nullptr && *given) {
        return given;
    }
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) {
            return name;
        }
    }
    return "";
}

// The built tool (the operator build's content, with the designs' names) as a
// program; its exit status.
int RunBuiltTool(const std::string& args) {
    const int status = std::system((std::string(MASKFACE_RESULTS_TOOL) + " " + args).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs headless Chromium on a page with the given extra switches, in a new
// empty profile and with every background service off, so that the only
// request it makes is the page's own.
int RunChromium(const std::string& chromium, const std::string& profile, const std::string& args,
                const std::string& output) {
    std::string command = chromium +
                          " --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update "
                          "--disable-sync --disable-extensions --hide-scrollbars "
                          "--user-data-dir=" +
                          profile;
    if (geteuid() == 0) {
        command += " --no-sandbox";  // Chromium will not start as root without it
    }
    return std::system((command + " " + args + " >" + output + " 2>&1").c_str());
}

TEST_F(Report, ThePageLoadsInABrowserWithoutARequestLeavingTheFile) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) {
        GTEST_SKIP() << "Chromium is not installed (scripts/install-deps.sh installs it): the "
                        "page was not opened in a browser";
    }
    ResultsRecord damaged = LifelikeRun(5, "112", 7);
    damaged.reservedA[0] = 3;
    const std::string bin =
        WriteFile("results.bin", Bytes(LifelikeRun(2, "485", 1)) + Bytes(LifelikeRun(3, "485", 2)) +
                                     Bytes(damaged) + std::string(sizeof(ResultsRecord), '\xFF'));
    const std::string page = Path("report.html");
    const std::string quiet = " >" + Path("tool.txt") + " 2>&1";
    ASSERT_EQ(RunBuiltTool("report " + bin + " --out " + page + quiet), kDamagedInput)
        << ReadAll(Path("tool.txt"));
    ExpectSelfContained(ReadAll(page));

    const std::string url = "file://" + page;
    ASSERT_EQ(
        RunChromium(chromium, Path("profile-dom"),
                    "--log-net-log=" + Path("net.json") + " --dump-dom " + url, Path("dom.html")),
        0)
        << ReadAll(Path("dom.html"));
    const std::string dom = ReadAll(Path("dom.html"));
    for (const char* part : {"id=\"run-1\"", "id=\"run-2\"", "id=\"run-3\"", "reservedA is not 0",
                             "condition 4294967295 is not 1 to 6", "How the figures are made"}) {
        EXPECT_NE(dom.find(part), std::string::npos) << part;
    }
    // The network log names every request with its initiator: the page's own
    // (of a file's opaque origin) as "null", Chromium's own background
    // requests as "not an origin". None may come from the page.
    const std::string net = ReadAll(Path("net.json"));
    ASSERT_NE(net.find("logEventTypes"), std::string::npos) << "no network log written";
    const std::string key = "\"initiator\":\"";
    for (size_t at = net.find(key); at != std::string::npos; at = net.find(key, at + 1)) {
        const size_t begin = at + key.size();
        EXPECT_EQ(net.substr(begin, net.find('"', begin) - begin), "not an origin")
            << net.substr(at, 400);
    }

    // A run as the experimenter sees it after a session: a page of its own.
    const std::string single = WriteFile("single.bin", Bytes(LifelikeRun(2, "485", 1)));
    ASSERT_EQ(RunBuiltTool("report " + single + " --out " + Path("single.html") + quiet), 0)
        << ReadAll(Path("tool.txt"));
    const std::string shot = std::string(MASKFACE_SCREENSHOT_DIR) + "/report-first-run.png";
    fs::create_directories(MASKFACE_SCREENSHOT_DIR);
    fs::remove(shot);
    ASSERT_EQ(RunChromium(
                  chromium, Path("profile-shot"),
                  "--window-size=1000,1800 --screenshot=" + shot + " file://" + Path("single.html"),
                  Path("shot.txt")),
              0)
        << ReadAll(Path("shot.txt"));
    EXPECT_GT(fs::file_size(shot), 5000u) << shot;
}

// A word of a PDF as pdftotext -bbox places it, in points, on its page
// (counted from 0).
struct PdfWord {
    double xMin, yMin, xMax, yMax;
    std::string text;
    size_t page;
};

// The pages' widths and the words of pdftotext's -bbox output.
void ReadPdfBoxes(const std::string& xml, std::vector<double>& pageWidths,
                  std::vector<PdfWord>& words) {
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const size_t end = xml.find('>', at);
        const std::string tag = xml.substr(at, end - at);
        if (tag.rfind("<page ", 0) == 0) {
            pageWidths.push_back(Attribute(tag, "width"));
        } else if (tag.rfind("<word ", 0) == 0) {
            const size_t close = xml.find("</word>", end);
            words.push_back({Attribute(tag, "xMin"), Attribute(tag, "yMin"), Attribute(tag, "xMax"),
                             Attribute(tag, "yMax"), xml.substr(end + 1, close - end - 1),
                             pageWidths.size() - 1});
        }
    }
}

// The runs of the layout tests: a run with the longest lab text the field
// holds, without a space (128 letters and the end mark), an interrupted run,
// and lifelike runs of every condition up to the count.
std::string LayoutRuns(uint32_t count) {
    ResultsRecord longLab = LifelikeRun(1, "", 500);
    std::memset(longLab.labNumber, 'W', sizeof longLab.labNumber - 1);
    Simulated stopped{4, 103};
    stopped.lastPosition = 6;
    std::string bytes = Bytes(longLab) + Bytes(Simulate(stopped).record);
    for (uint32_t k = 2; k < count; ++k) {
        bytes += Bytes(LifelikeRun(k % 6 + 1, "485", k + 1));
    }
    return bytes;
}

// The layout tests: the page of LayoutRuns(count), written by the built tool.
class ReportLayout : public ResultsFolderTest {
  protected:
    // The page's path; empty, with a failure, when the tool did not write it.
    std::string LayoutPage(uint32_t count) {
        const std::string bin = WriteFile("results.bin", LayoutRuns(count));
        const std::string page = Path("report.html");
        if (RunBuiltTool("report " + bin + " --out " + page + " >" + Path("tool.txt") + " 2>&1") !=
            kAllWell) {
            ADD_FAILURE() << ReadAll(Path("tool.txt"));
            return "";
        }
        return page;
    }
};

TEST_F(ReportLayout, PrintsOnA4AtFullSizeWithALongLabText) {
    const std::string chromium = FindChromium();
    if (chromium.empty() || std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Chromium or pdftotext is not installed (scripts/install-deps.sh "
                        "installs both): the page was not printed";
    }
    const std::string page = LayoutPage(3);
    ASSERT_FALSE(page.empty());
    const std::string quiet = " >" + Path("tool.txt") + " 2>&1";

    // The reference: the page's title alone, at the size the print style
    // gives it. A page too wide for A4 is shrunk by the browser to fit, and
    // its title with it.
    const std::string reference =
        WriteFile("reference.html",
                  "<!DOCTYPE html><style>@page { size: A4; margin: 12mm; } body { margin: 0; "
                  "font: 9pt \"Liberation Sans\"; } h1 { font-size: 1.6em; margin: 0; }</style>"
                  "<h1>maskface results</h1>");
    std::vector<double> widths[2];
    std::vector<PdfWord> words[2];
    for (int k = 0; k < 2; ++k) {
        const std::string name = k == 0 ? "report" : "reference";
        ASSERT_EQ(RunChromium(chromium, Path("profile-" + name),
                              "--no-pdf-header-footer --print-to-pdf=" + Path(name + ".pdf") +
                                  " file://" + (k == 0 ? page : reference),
                              Path(name + "-print.txt")),
                  0)
            << ReadAll(Path(name + "-print.txt"));
        ASSERT_EQ(std::system(
                      ("pdftotext -bbox " + Path(name + ".pdf") + " " + Path(name + ".xml") + quiet)
                          .c_str()),
                  0);
        ReadPdfBoxes(ReadAll(Path(name + ".xml")), widths[k], words[k]);
        ASSERT_FALSE(words[k].empty());
    }
    // A4 portrait (595 x 842 pt). Each run starts a page of its own and
    // takes two; the input's list takes the last.
    for (double width : widths[0]) {
        EXPECT_NEAR(width, 595, 1);
    }
    std::vector<size_t> runPages;
    for (size_t k = 0; k < words[0].size(); ++k) {
        const bool firstOnPage = k == 0 || words[0][k - 1].page != words[0][k].page;
        if (firstOnPage && words[0][k].text == "Run") {
            runPages.push_back(words[0][k].page);
        }
    }
    ASSERT_EQ(runPages.size(), 3u);
    EXPECT_EQ(runPages[1], runPages[0] + 2);
    EXPECT_EQ(runPages[2], runPages[1] + 2);
    EXPECT_EQ(widths[0].size(), runPages[2] + 3);
    // At full size: the title as high as on the reference page.
    const auto height = [](const PdfWord& w) { return w.yMax - w.yMin; };
    EXPECT_EQ(words[0][0].text, "maskface");
    EXPECT_NEAR(height(words[0][0]), height(words[1][0]), 0.005 * height(words[1][0]));
    // No word beyond the right margin, as wide as the left one; the long lab
    // text wrapped.
    double left = widths[0][0];
    for (const PdfWord& word : words[0]) {
        left = std::min(left, word.xMin);
    }
    ASSERT_NEAR(left, 12 / 25.4 * 72, 1);
    const double right = widths[0][0] - left + 1;  // a glyph's box may pass its advance
    size_t longest = 0;
    for (const PdfWord& word : words[0]) {
        EXPECT_LE(word.xMax, right) << word.text;
        if (word.text.find_first_not_of('W') == std::string::npos) {
            longest = std::max(longest, word.text.size());
        }
    }
    EXPECT_GT(longest, 0u) << "the long lab text is on the page";
    EXPECT_LT(longest, 128u) << "the long lab text is wrapped";
}

TEST_F(ReportLayout, FiveHundredRunsStayWithinTheWidthOfA4InPrint) {
    const std::string chromium = FindChromium();
    if (chromium.empty() || std::system("command -v python3 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Chromium or Python is not installed (scripts/install-deps.sh "
                        "installs both): the page was not laid out";
    }
    const std::string page = LayoutPage(500);
    ASSERT_FALSE(page.empty());
    const std::string helper = std::string(MASKFACE_SOURCE_DIR) + "/tests/browser/print_report.py";
    ASSERT_EQ(std::system(("python3 " + helper + " " + chromium + " " + Path("profile-print") +
                           " file://" + page + " >" + Path("measured.json") + " 2>&1")
                              .c_str()),
              0)
        << ReadAll(Path("measured.json"));
    const std::string measured = ReadAll(Path("measured.json"));
    const auto number = [&](const std::string& key) {
        const size_t at = measured.find("\"" + key + "\": ");
        return at == std::string::npos ? -1 : std::stoi(measured.substr(at + key.size() + 4));
    };
    ASSERT_GT(number("limit"), 700) << measured;
    EXPECT_LE(number("scrollWidth"), number("limit")) << measured;
    EXPECT_NE(measured.find("\"wide\": []"), std::string::npos) << measured;

    // The study section and the table at the top, as a reader sees them.
    const std::string shot = std::string(MASKFACE_SCREENSHOT_DIR) + "/report-500-runs.png";
    fs::create_directories(MASKFACE_SCREENSHOT_DIR);
    fs::remove(shot);
    ASSERT_EQ(RunChromium(chromium, Path("profile-shot"),
                          "--window-size=1000,2400 --screenshot=" + shot + " file://" + page,
                          Path("shot.txt")),
              0)
        << ReadAll(Path("shot.txt"));
    EXPECT_GT(fs::file_size(shot), 5000u) << shot;
}

}  // namespace
