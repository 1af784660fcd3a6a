/*
 * Tests the handler that turns state writes into lines of a metrics file. Begin, add and end keys
 * collect a block, which is written at once, when a play time is reached, or at shutdown. Ordinary
 * keys are kept along with a stopwatch. Output needs the user folder, which arrives as a state
 * write itself, and destroying the handler writes the total play time and a description of the
 * computer. The fixture fixes the local time and steers the platform clock, so that whole lines
 * can be compared.
 */
#include "core/platform/TForeglanceHandler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/HardwareReport.h"
#include "core/foundation/Settings.h"
#include "core/platform/TGameState.h"
#include "tests/core/platform/MetricsTestSupport.h"
#include "tests/core/platform/TestPlatform.h"
#include "tests/core/platform/support/TestFiles.h"

using namespace VO50;
using VO50::test::FixedLocalTime;
using VO50::test::LogCapture;
using VO50::test::ReadFileBytes;
using VO50::test::TestFolder;
using VO50::test::WriteFileBytes;

namespace {

// The fixed time as written in a line: tm_mon 2 is March, as months count from 0, and tm_year 124
// is 1900 + 124 = 2024.
const std::string kStamp = "05.03.2024,14:07:09,";

// Low byte first: 600000 ms is 0x000927C0 and becomes C0 27 09 00. The length is passed explicitly
// because zero bytes would otherwise end the string.
std::string PlayTimeBytes(uint32_t ms) {
    const char bytes[4] = {char(ms), char(ms >> 8), char(ms >> 16), char(ms >> 24)};
    return std::string(bytes, 4);
}

class TMetricsHandlerTest : public ::testing::Test {
protected:
    TMetricsHandlerTest() { NewHandler(); }
    // Runs while the platform and the user folder still exist, which matters because the handler
    // writes files as it is destroyed. Tests that delete it or give it away set the pointer to
    // null.
    ~TMetricsHandlerTest() override { delete handler; }

    // The old handler is deleted first, so its files are complete before the next one starts. The
    // time source belongs to one handler and has to be set again here.
    void NewHandler() {
        delete handler;
        handler = new TForeglanceHandler();
        handler->GetData().SetLocalTimeSource(&FixedLocalTime);
    }
    bool Set(const char* key, const std::string& value) { return handler->SetState(key, value.c_str()); }
    // Delivers the user folder; until then no file is written.
    void Arrive() { Set("userdatadir", user.Path()); }
    std::string Metrics() const { return ReadFileBytes(user / "metrics.txt"); }
    // "unused" comes back when the key does not ask for an elapsed time.
    std::string ElapsedText(const char* key) { return handler->GetState(key, "unused"); }

    LogCapture log;
    TestPlatform platform;
    TestFolder user;
    TForeglanceHandler* handler = nullptr;
};

TEST_F(TMetricsHandlerTest, StatusBlockWritesOneExactLine) {
    Arrive();
    Set("GoalName", "Find the key");
    Set("PlayTime", "1");
    // 61500 ms gives 61 in both places, the line's own time and the stopwatch, because the part of
    // a second is dropped.
    platform.SetTime(61500);

    EXPECT_TRUE(Set("begin-status", "PuzzleScreenExit"));
    EXPECT_TRUE(Set("add-state", "GoalName"));
    EXPECT_TRUE(Set("add-value", "7"));
    EXPECT_TRUE(Set("add-timer", "PlayTime"));
    // A state that was not written still takes up a field, as an empty quoted text, so the columns
    // keep their places.
    EXPECT_TRUE(Set("add-state", "NeverWritten"));
    EXPECT_EQ(Metrics(), "");
    EXPECT_TRUE(Set("end-status", ""));
    EXPECT_EQ(Metrics(), "PuzzleScreenExit," + kStamp + "61,\"Find the key\",7,61,\"\"\r\n");
    // The block keys were consumed, not kept.
    EXPECT_EQ(handler->GetData().states.count("add-state"), 0u);
    EXPECT_EQ(handler->GetData().states.count("begin-status"), 0u);
}

TEST_F(TMetricsHandlerTest, AnUnwritableFileDropsItsLinesWithOneLogLineUntilItIsWritableAgain) {
    Arrive();
    // A folder where the file should be: every open fails.
    std::filesystem::create_directory(user / "metrics.txt");
    // Writes one complete block, which yields one line when the file can be opened.
    auto block = [&](const char* name) {
        EXPECT_TRUE(Set("begin-status", name));
        EXPECT_TRUE(Set("add-value", "1"));
        EXPECT_TRUE(Set("end-status", name));
    };
    block("First");
    block("Second");
    const std::string path = user / "metrics.txt";
    EXPECT_EQ(
        log.Count("Metrics: cannot write to \"" + path +
                  "\"; the \"First\" line and those after it are dropped until the file can be written"),
        1)
        << log.Text();
    EXPECT_EQ(log.Count("Metrics: cannot write"), 1) << log.Text();

    std::filesystem::remove(user / "metrics.txt");
    block("Third");
    // The two failed lines were dropped and not queued, so the file starts with the third.
    EXPECT_EQ(Metrics(), "Third," + kStamp + "0,1\r\n");
    // Failing again after a line got through is news again.
    std::filesystem::remove(user / "metrics.txt");
    std::filesystem::create_directory(user / "metrics.txt");
    block("Fourth");
    EXPECT_EQ(log.Count("Metrics: cannot write"), 2) << log.Text();
}

// Sees what gets past the metrics handler.
class MetricsTailHandler : public TGameStateHandler {
public:
    explicit MetricsTailHandler(std::vector<std::string>* seen) : mSeen(seen) {}
    bool SetState(const char* key, const char*) override {
        mSeen->push_back(key);
        return false;
    }

private:
    std::vector<std::string>* mSeen;
};

TEST_F(TMetricsHandlerTest, BlockKeysStopAtTheMetricsHandlerInTheChain) {
    std::vector<std::string> tail;
    // First in the chain, so the tail sees just what this handler lets through. The folder key is
    // used here and still passed on.
    TGameState::AddHandler(handler);
    TGameState::AddHandler(new MetricsTailHandler(&tail));
    TGameState& state = *TGameState::Instance();
    state.SetState("userdatadir", user.Path().c_str());
    for (const char* key : {"begin-status", "add-state", "add-value", "add-timer", "end-status"})
        state.SetState(key, "x");
    state.SetState("level", "1");
    EXPECT_EQ(tail, (std::vector<std::string>{"userdatadir", "level"}));
    handler = nullptr;  // the store owns it now
    TGameState::DeleteInstance();
    // Compares the start of the file alone, since deleting the handler adds further lines. The
    // state "x" was not written and gives an empty field, the value gives "x", and the timer gives
    // 0.
    EXPECT_EQ(Metrics().rfind("x," + kStamp + "0,\"\",\"x\",0\r\n", 0), 0u) << Metrics();
}

struct QuoteCase {
    const char* value;
    const char* field;
};

TEST(TMetricsDataTest, QuotesAllButPlainNumbers) {
    // A field stays bare when it starts with a digit and holds no comma, quote or line break.
    // Inside quotes, a quote is doubled, so 7" turns into "7""".
    const QuoteCase cases[] = {
        {"7", "7"},
        {"123abc", "123abc"},  // a leading digit is enough
        {"12,5", "\"12,5\""},  // a comma is always quoted
        {"abc", "\"abc\""},
        {"", "\"\""},
        {"-5", "\"-5\""},  // the sign is not a digit
        {" 5", "\" 5\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"7\"", "\"7\"\"\""},      // a quote after a digit cannot go bare
        {"3\r\nx", "\"3\r\nx\""},  // nor a line break
    };
    for (const QuoteCase& c : cases)
        EXPECT_STREQ(TMetricsData::QuoteField(c.value).CStr(), c.field) << c.value;
}

TEST_F(TMetricsHandlerTest, ValueWithAQuoteIsDoubledInTheLine) {
    Arrive();
    Set("begin-status", "Q");
    Set("add-value", "a \"b\"");
    Set("end-status", "");
    EXPECT_EQ(Metrics(), "Q," + kStamp + "0,\"a \"\"b\"\"\"\r\n");
}

TEST_F(TMetricsHandlerTest, ElapsedBlockIsWrittenOnceWhenItsMinutesAreReached) {
    // Ten saved minutes count towards the thirty, so the block falls due after 20 minutes of this
    // run and its line shows 30 * 60 = 1800 seconds. One millisecond earlier, nothing is written.
    WriteFileBytes(user / "time.dat", PlayTimeBytes(10 * 60000));
    Arrive();
    EXPECT_TRUE(Set("begin-elapsed:30", "HalfHour"));
    EXPECT_TRUE(Set("add-value", "1"));
    EXPECT_TRUE(Set("end-elapsed", ""));
    platform.SetTime(20 * 60000 - 1);
    // The handler looks for due blocks when it is polled, so the clock alone writes nothing.
    handler->QueryPaused();
    EXPECT_EQ(Metrics(), "");
    platform.SetTime(20 * 60000);
    handler->QueryPaused();
    EXPECT_EQ(Metrics(), "HalfHour," + kStamp + "1800,1\r\n");
    // The total is now 50 minutes, but neither another query nor a write repeats the block.
    platform.SetTime(40 * 60000);
    handler->QueryRestartMode();
    Set("level", "1");
    EXPECT_EQ(Metrics(), "HalfHour," + kStamp + "1800,1\r\n");
}

TEST_F(TMetricsHandlerTest, ElapsedBlockAlreadyPassedIsSkipped) {
    // 31 saved minutes are past the block's 30. The keys inside it must still be swallowed up to
    // its end, or they would be taken for ordinary state.
    WriteFileBytes(user / "time.dat", PlayTimeBytes(31 * 60000));
    Arrive();
    EXPECT_TRUE(Set("begin-elapsed:30", "HalfHour"));
    EXPECT_TRUE(Set("add-value", "1"));
    EXPECT_TRUE(Set("level", "3"));  // dropped, not kept
    EXPECT_TRUE(Set("end-elapsed", ""));
    // False shows that the block has closed and keys pass through again.
    EXPECT_FALSE(Set("after", "1"));
    delete handler;
    handler = nullptr;
    EXPECT_EQ(Metrics().find("HalfHour"), std::string::npos);
    EXPECT_EQ(Metrics().find("\"1\""), std::string::npos);
}

TEST_F(TMetricsHandlerTest, UnusableElapsedMinutesAreReportedAndTheBlockDropped) {
    Arrive();
    // Zero, text, a negative number and a missing number are refused alike. An error line names
    // the key, and the block still swallows its contents, so "lost" does not reach the file.
    for (const char* key : {"begin-elapsed:0", "begin-elapsed:abc", "begin-elapsed:-5", "begin-elapsed"}) {
        EXPECT_TRUE(Set(key, "Bad"));
        EXPECT_TRUE(Set("add-value", "lost"));
        EXPECT_TRUE(Set("end-elapsed", ""));
    }
    EXPECT_EQ(Metrics(),
              "TForeglanceHandlerError," + kStamp + "0,\"Incorrect time value in: begin-elapsed:0\"\r\n" +
                  "TForeglanceHandlerError," + kStamp +
                  "0,\"Incorrect time value in: begin-elapsed:abc\"\r\n" + "TForeglanceHandlerError," +
                  kStamp + "0,\"Incorrect time value in: begin-elapsed:-5\"\r\n" +
                  "TForeglanceHandlerError," + kStamp + "0,\"Incorrect time value in: begin-elapsed\"\r\n");
}

TEST_F(TMetricsHandlerTest, SessionBlocksAreWrittenAtShutdownByName) {
    Arrive();
    Set("begin-session", "Zeta");
    Set("add-value", "1");
    Set("end-session", "");
    Set("begin-session", "Alpha");
    Set("add-value", "2");
    Set("end-session", "");
    // Blocks are kept by name, so 3 joins the 1 from before. They come out in name order, which
    // puts Alpha first although it was declared later.
    Set("begin-session", "Zeta");  // declared again: adds to it
    Set("add-value", "3");
    Set("end-session", "");
    EXPECT_EQ(Metrics(), "");
    // Called directly, so the file can be checked before destruction adds the computer lines.
    handler->Shutdown();
    EXPECT_EQ(Metrics(), "Alpha," + kStamp + "0,2\r\nZeta," + kStamp + "0,1,3\r\n");
}

TEST_F(TMetricsHandlerTest, StopwatchStartsStopsRestartsAndIsSet) {
    // The watch starts at 1000, so 4000 reads 3000. The "0" at 5000 freezes it at 4000, "4" at
    // 9000 resumes it, and 10000 reads 5000. Restarting at 10000 makes 12000 read 2000. The text
    // is padded on the left to 12 characters.
    platform.SetTime(1000);
    Set("level", "3");
    platform.SetTime(4000);
    EXPECT_EQ(ElapsedText("elapsed-time:level"), "        3000");
    platform.SetTime(5000);
    Set("level", "0");
    platform.SetTime(9000);
    EXPECT_EQ(ElapsedText("elapsed-time:level"), "        4000");
    Set("level", "4");  // resumes
    platform.SetTime(10000);
    EXPECT_EQ(ElapsedText("elapsed-time:level"), "        5000");
    Set("level", "restart now");
    platform.SetTime(12000);
    EXPECT_EQ(ElapsedText("elapsed-time:level"), "        2000");
    // Writing the elapsed key sets the time and leaves the watch stopped: it still reads 5000
    // eight seconds later.
    Set("elapsed-time:level", "5000");
    platform.SetTime(20000);
    EXPECT_EQ(ElapsedText("elapsed-time:level"), "        5000");
    EXPECT_EQ(ElapsedText("elapsed-time:never"), "           0");
    EXPECT_EQ(ElapsedText("level"), "unused");
    EXPECT_STREQ(handler->GetData().states["level"].CStr(), "restart now");
}

TEST_F(TMetricsHandlerTest, StopwatchStartedAtTimeZeroRuns) {
    // A start time of 0 must not be mistaken for a watch that is not running. The key also shows
    // that "|" separates the name as ":" does.
    platform.SetTime(0);
    Set("level", "1");
    platform.SetTime(700);
    EXPECT_EQ(ElapsedText("elapsed-time|level"), "         700");
}

TEST_F(TMetricsHandlerTest, IdleAddKeysAndEmptyKeys) {
    // Outside a block this is an ordinary key: it is kept, gets a stopwatch and passes on. An
    // empty key is consumed without a trace.
    EXPECT_FALSE(Set("add-state", "x"));
    EXPECT_STREQ(handler->GetData().states["add-state"].CStr(), "x");
    EXPECT_EQ(handler->GetData().timers.count("add-state"), 1u);
    EXPECT_TRUE(Set("", "x"));
    EXPECT_EQ(handler->GetData().states.count(""), 0u);
    EXPECT_EQ(handler->GetData().timers.count(""), 0u);
}

TEST_F(TMetricsHandlerTest, TimeFileHoldsTheTotalPlayTimeLittleEndian) {
    WriteFileBytes(user / "time.dat", PlayTimeBytes(0x01020304));
    Arrive();
    EXPECT_EQ(handler->GetData().GetSavedPlayTime(), 0x01020304);
    // 0x01020304 + 0x100 is 0x01020404, stored low byte first as 04 04 02 01.
    platform.SetTime(0x100);
    delete handler;
    handler = nullptr;
    EXPECT_EQ(ReadFileBytes(user / "time.dat"), std::string("\x04\x04\x02\x01", 4));

    // The next run starts from it.
    NewHandler();
    Arrive();
    // The clock still stands at 0x100, which shows that the saved time leaves out the current run.
    EXPECT_EQ(handler->GetData().GetSavedPlayTime(), 0x01020404);
}

TEST_F(TMetricsHandlerTest, ShortTimeFileKeepsTheSavedTime) {
    // Fewer than four bytes are not taken as a time, so the saved value stays 0 instead of
    // becoming 16.
    WriteFileBytes(user / "time.dat", "\x10\x00");
    Arrive();
    EXPECT_EQ(handler->GetData().GetSavedPlayTime(), 0);
}

TEST_F(TMetricsHandlerTest, OutputFileIsAPlainNameInTheUserFolder) {
    Arrive();
    Set("outputfile", "stats.txt");
    const std::string expected = user / "stats.txt";
    EXPECT_STREQ(handler->GetData().GetOutputPath().CStr(), expected.c_str());
    // One leading slash is dropped. In the list below, "//x" still holds a slash after that and
    // "/" leaves an empty name, so both are refused. A refused name leaves the earlier one in
    // force.
    Set("outputfile", "/stats.txt");
    EXPECT_STREQ(handler->GetData().GetOutputPath().CStr(), expected.c_str());

    for (const char* bad : {"../x", "/../x", "a/b", "a\\b", "..", "", "/", "//x"}) {
        Set("outputfile", bad);
        EXPECT_STREQ(handler->GetData().GetOutputPath().CStr(), expected.c_str()) << bad;
    }
    EXPECT_TRUE(log.Has("outputfile ignored: \"../x\" is not a plain file name"));
    // Neither a kept value nor a stopwatch.
    EXPECT_EQ(handler->GetData().states.count("outputfile"), 0u);
}

TEST_F(TMetricsHandlerTest, UserDataFolderIsTakenOnce) {
    TestFolder other;
    Arrive();
    Set("userdatadir", other.Path());
    EXPECT_STREQ(handler->GetData().GetFolder().CStr(), user.Path().c_str());
    EXPECT_TRUE(log.Has("userdatadir ignored"));
    // The accepted folder is also put into the settings, and the refused one does not replace it
    // there.
    EXPECT_STREQ(GetSetting("collectspecs").CStr(), user.Path().c_str());
}

TEST_F(TMetricsHandlerTest, NothingIsWrittenBeforeTheFolderIsKnown) {
    // The name is remembered while the path stays empty, because there is no folder to join it to.
    Set("outputfile", "early.txt");
    EXPECT_FALSE(handler->IsFolderKnown());
    // A status block is written when it ends, so without a folder it is lost. The elapsed block
    // below stays pending, although its one minute has passed by 120000 ms.
    Set("begin-status", "Early");
    Set("add-value", "1");
    Set("end-status", "");
    Set("begin-elapsed:1", "Soon");
    Set("end-elapsed", "");
    platform.SetTime(120000);
    handler->QueryPaused();
    EXPECT_TRUE(handler->GetData().GetOutputPath().IsEmpty());

    // Once it arrives, the chosen name is used and the due block written.
    Arrive();
    handler->QueryPaused();
    EXPECT_EQ(ReadFileBytes(user / "early.txt"), "Soon," + kStamp + "120\r\n");
    EXPECT_FALSE(std::filesystem::exists(user / "metrics.txt"));
}

class MetricsFixedGpu : public TGpuInfoProvider {
public:
    TGpuDescription DescribeGpu() override { return {"Test Renderer", "Test Vendor", "3.3 (Core Profile)"}; }
};

TEST_F(TMetricsHandlerTest, DestructionDescribesTheComputer) {
    MetricsFixedGpu gpu;
    SetGpuInfoProvider(&gpu);
    Arrive();
    delete handler;
    handler = nullptr;
    // The provider is a local object; it had to stay registered through the delete, which is when
    // the computer is described.
    SetGpuInfoProvider(nullptr);

    const std::string text = Metrics();
    const size_t fields = text.find("ComputerSpecFields," + kStamp);
    const size_t specs = text.find("ComputerSpecs," + kStamp);
    ASSERT_NE(fields, std::string::npos) << text;
    ASSERT_NE(specs, std::string::npos) << text;
    // The line with the field names comes before the line with their values.
    EXPECT_LT(fields, specs);
    const std::string fieldLine = text.substr(fields, text.find("\r\n", fields) - fields);
    const std::string specLine = text.substr(specs, text.find("\r\n", specs) - specs);
    EXPECT_NE(fieldLine.find("\"OperatingSystem\""), std::string::npos) << fieldLine;
    EXPECT_NE(fieldLine.find(",\"CardName\",\"Manufacturer\",\"DriverVersion\""), std::string::npos)
        << fieldLine;
    // The version starts with a digit, so it is written without quotes.
    EXPECT_NE(specLine.find(",\"Test Renderer\",\"Test Vendor\",3.3 (Core Profile)"), std::string::npos)
        << specLine;
    // Zero-filled and one byte longer than the call is told, so the name is terminated even when
    // it is cut short.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // A name of three characters or fewer could turn up in the text by chance, so it is not
    // searched for.
    if (std::string(host).size() > 3) {
        EXPECT_EQ(text.find(host), std::string::npos);
    }
}

// Without a facade the settings hook does not run, so the stored "specs"
// text is what the handler reads.
struct SpecsCase {
    const char* specs;
    // An '@' marks where the stamp and the time of 0 seconds are filled in.
    const char* lines;
};

TEST(TMetricsSpecsTest, ReadsAttributesThenChildElements) {
    // Attributes come before child elements, and an empty element gives an empty quoted value.
    // Without any fields, both lines are left out.
    const SpecsCase cases[] = {
        {"<specs Memory=\"512MB RAM\"><CardName>X, Y</CardName><Empty/></specs>",
         "ComputerSpecFields,@\"Memory\",\"CardName\",\"Empty\"\r\nComputerSpecs,@512MB RAM,\"X, "
         "Y\",\"\"\r\n"},
        {"<specs/>", ""},
        {"", ""},
        {"<specs unclosed", ""},
    };
    for (const SpecsCase& c : cases) {
        LogCapture log;
        TestFolder user;
        SetSetting("specs", c.specs);
        {
            TForeglanceHandler handler;
            handler.GetData().SetLocalTimeSource(&FixedLocalTime);
            handler.SetState("userdatadir", user.Path().c_str());
        }
        std::string expected = c.lines;
        // The text put in holds no '@', so the loop comes to an end.
        for (size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
            expected.replace(at, 1, kStamp + "0,");
        EXPECT_EQ(ReadFileBytes(user / "metrics.txt"), expected) << c.specs;
        if (std::string(c.specs) == "<specs unclosed") {
            EXPECT_TRUE(log.Has("The computer description could not be read"));
        }
        // Settings are shared by the process, so they are cleared before the next row.
        ClearSettings();
    }
}

}  // namespace
