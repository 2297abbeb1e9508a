// The trigger port's options on the command line: only COM1 to COM256 and
// speeds from 110 to 4000000, each option once; every other argument left
// alone, as the programs always did.
#include <gtest/gtest.h>

#include <string>

#include "shell/trigger_port.h"

namespace {

// One row of the table. The fault and the offending text are compared in each case, but port and
// baud only when fault is none, so the zeros in the failing rows are fillers and say nothing about
// what the parser leaves in its options.
struct OptionsCase {
    const char* name;
    const char* commandLine;
    TriggerOptionsFault fault;
    uint32_t port;
    uint32_t baud;
    const char* offending;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionsCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

class TriggerOptionsParse : public ::testing::TestWithParam<OptionsCase> {};

// The buffer starts uninitialised and is compared even on success, so the parser must write a
// terminated string on each path, an empty one when there is no fault. The longest text expected
// below has 34 characters and fits the 64 bytes, so cutting off a longer one is not tested.
TEST_P(TriggerOptionsParse, ReadsThePortAndSpeedStrictly) {
    const OptionsCase& c = GetParam();
    TriggerOptions options;
    char offending[64];
    EXPECT_EQ(ParseTriggerOptions(c.commandLine, options, offending, sizeof offending), c.fault);
    EXPECT_STREQ(offending, c.offending);
    if (c.fault == TriggerOptionsFault::none) {
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.baud, c.baud);
    }
}

using F = TriggerOptionsFault;

// Limits are tested from both sides: COM256 passes and COM257 fails, speed 4000000 passes and
// 4000001 fails. Port 0 is the result when no port is given, which COM0 must not be able to
// produce. For a bad or repeated value the offending text is the option, one blank and the value,
// and for a repeat it is the second occurrence, COM4. For an unknown option it is the option
// alone, so COM3 is missing after --trigger-prot. The lambda turns each name into part of the
// test's name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerOptionsParse,
    ::testing::Values(
        OptionsCase{"NoArguments", "maskface.exe", F::none, 0, 115200, ""},
        OptionsCase{"OtherArgumentsLeftAlone", "maskface.exe /x --verbose", F::none, 0, 115200, ""},
        OptionsCase{"PortWithDefaultSpeed", "maskface.exe --trigger-port COM3", F::none, 3, 115200,
                    ""},
        OptionsCase{"QuotedProgramWithBlanks",
                    "\"C:\\Program Files\\maskface\\maskface.exe\" --trigger-port COM4", F::none, 4,
                    115200, ""},
        // A program name with blanks and a trigger option in it is no option.
        OptionsCase{"OptionInsideTheProgramsName", "\"C:\\--trigger-port x\\maskface.exe\"",
                    F::none, 0, 115200, ""},
        OptionsCase{"LowerCaseAndEquals", "m.exe --trigger-port=com256 --trigger-baud=9600",
                    F::none, 256, 9600, ""},
        OptionsCase{"QuotedValue", "m.exe --trigger-port \"COM1\" --trigger-baud 110", F::none, 1,
                    110, ""},
        OptionsCase{"FastestSpeed", "m.exe --trigger-port COM2 --trigger-baud 4000000", F::none, 2,
                    4000000, ""},
        OptionsCase{"PortZero", "m.exe --trigger-port COM0", F::badPort, 0, 0,
                    "--trigger-port COM0"},
        OptionsCase{"PortBeyond256", "m.exe --trigger-port COM257", F::badPort, 0, 0,
                    "--trigger-port COM257"},
        OptionsCase{"LeadingZero", "m.exe --trigger-port COM03", F::badPort, 0, 0,
                    "--trigger-port COM03"},
        OptionsCase{"DevicePath", "m.exe --trigger-port \\\\.\\COM3", F::badPort, 0, 0,
                    "--trigger-port \\\\.\\COM3"},
        OptionsCase{"FilePath", "m.exe --trigger-port C:\\data\\results.bin", F::badPort, 0, 0,
                    "--trigger-port C:\\data\\results.bin"},
        OptionsCase{"OtherDevice", "m.exe --trigger-port LPT1", F::badPort, 0, 0,
                    "--trigger-port LPT1"},
        OptionsCase{"PortWithTrailingText", "m.exe --trigger-port COM3x", F::badPort, 0, 0,
                    "--trigger-port COM3x"},
        OptionsCase{"PortMissing", "m.exe --trigger-port", F::missingValue, 0, 0, "--trigger-port"},
        OptionsCase{"SpeedTooLow", "m.exe --trigger-port COM3 --trigger-baud 75", F::badBaud, 0, 0,
                    "--trigger-baud 75"},
        OptionsCase{"SpeedTooHigh", "m.exe --trigger-port COM3 --trigger-baud 4000001", F::badBaud,
                    0, 0, "--trigger-baud 4000001"},
        OptionsCase{"SpeedNegative", "m.exe --trigger-port COM3 --trigger-baud -9600", F::badBaud,
                    0, 0, "--trigger-baud -9600"},
        OptionsCase{"SpeedWithoutPort", "m.exe --trigger-baud 9600", F::baudWithoutPort, 0, 0,
                    "--trigger-baud"},
        OptionsCase{"PortTwice", "m.exe --trigger-port COM3 --trigger-port COM4", F::repeated, 0, 0,
                    "--trigger-port COM4"},
        OptionsCase{"Misspelled", "m.exe --trigger-prot COM3", F::unknownOption, 0, 0,
                    "--trigger-prot"},
        OptionsCase{"OptionRunOn", "m.exe --trigger-portCOM3", F::unknownOption, 0, 0,
                    "--trigger-portCOM3"}),
    [](const ::testing::TestParamInfo<OptionsCase>& paramInfo) { return paramInfo.param.name; });

// The arguments are picture numbers. Comparing with the named constants lets a code's value change
// without touching this test, while renumbering the pictures breaks it. Picture 4 and numbers
// outside 1 to 5 are not checked here.
TEST(TriggerOptions, PromptCodesFollowThePromptPictures) {
    EXPECT_EQ(PromptCode(1), kCodePromptPressNow);
    EXPECT_EQ(PromptCode(3), kCodePromptHappy);
    EXPECT_EQ(PromptCode(5), kCodePromptAngry);
    EXPECT_EQ(PromptCode(2), 0);  // a masked face is no prompt
}

}  // namespace
