// crashtest's modes, each run as a child process: what it reports (class, message, the innermost
// frames with unit, function and the MARK-ed line) and how it ends.
#include "ChildRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

using childrun::NowMs;
using childrun::TChildResult;

TChildResult RunCrashTest(const std::string& mode, std::vector<std::string> extraEnv = {}, int limitMs = 30000,
                          const std::string& folder = {})
{
    return childrun::RunChildProgram(CRASHTEST_EXE, mode, std::move(extraEnv), limitMs, folder);
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line of "// MARK: <mark>" in the crash functions' unit.
int MarkLine(const std::string& mark)
{
    const int line = childrun::MarkLineIn(CRASHTEST_SOURCES "/uCrashFunctions.cpp", mark);
    if (line < 0) {
        ADD_FAILURE() << "no MARK " << mark;
        return 0;
    }
    return line;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The innermost stack lines of the crash functions' unit, after the first thread's title line;
// the innermost two, as an overflow faults in the function's entry before its recursive call.
std::string InnermostOwnFrames(const std::string& report)
{
    bool inThread = false;
    std::string frames;
    int count = 0;
    for (const std::string& line : Lines(report)) {
        // A title ends in "):", or in markers after it (" <priority:10>" when run under nice).
        const size_t close = line.find("):");
        const bool title = line.find("thread") != std::string::npos && close != std::string::npos
            && (close + 2 == line.size() || line.compare(close + 2, 2, " <") == 0);
        if (title) {
            if (inThread)
                break;
            inThread = true;
        } else if (inThread && line.find("uCrashFunctions") != std::string::npos && count++ < 2) {
            frames += line + "\n";
        }
    }
    return frames;
}

std::string Field(const std::string& report, const std::string& label)
{
    for (const std::string& line : Lines(report))
        if (line.rfind(label, 0) == 0 && line.size() > 20 && line.substr(18, 2) == ": ")
            return line.substr(20);
    return {};
}

struct TModeCase {
    const char* Mode;
    const char* ClassName; // nullptr: no report
    const char* Message;   // a part of the message line
    const char* Mark;      // the MARK of the innermost own frame; nullptr: not checked
    const char* Function;
    int ExitCode;  // -1: ends by Signal
    int Signal;
    const char* Output; // further texts on standard output ("|" between them), or nullptr
};

std::ostream& operator<<(std::ostream& out, const TModeCase& c) { return out << c.Mode; }

class CrashTestModes : public ::testing::TestWithParam<TModeCase> {};

TEST_P(CrashTestModes, ReportAndEnd)
{
    const TModeCase& c = GetParam();
    const TChildResult r = RunCrashTest(c.Mode);
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    const std::string context = "stdout:\n" + r.Out + "\nstderr:\n" + r.Err;
    if (c.ExitCode >= 0) {
        EXPECT_TRUE(r.Exited()) << context;
        EXPECT_EQ(r.ExitCode(), c.ExitCode) << context;
    } else {
        EXPECT_EQ(r.Signal(), c.Signal) << context;
    }
    if (!c.ClassName) {
        EXPECT_EQ(Field(r.Out, "exception class"), "") << context;
        EXPECT_EQ(r.Out.find("An error occurred in the application"), std::string::npos) << context;
    } else {
        EXPECT_NE(r.Out.find("An error occurred in the application:"), std::string::npos) << context;
        EXPECT_EQ(Field(r.Out, "exception class"), c.ClassName) << context;
        EXPECT_NE(Field(r.Out, "exception message").find(c.Message), std::string::npos) << context;
    }
    if (c.Mark) {
        const std::string frame = InnermostOwnFrames(r.Out);
        EXPECT_NE(frame.find(" " + std::to_string(MarkLine(c.Mark)) + " "), std::string::npos) << frame << "\n" << context;
        EXPECT_NE(frame.find(c.Function), std::string::npos) << frame << "\n" << context;
    }
    if (c.Output) {
        std::string wanted = c.Output;
        for (size_t bar; !wanted.empty(); wanted = bar == std::string::npos ? std::string() : wanted.substr(bar + 1)) {
            bar = wanted.find('|');
            EXPECT_NE(r.Out.find(wanted.substr(0, bar)), std::string::npos) << wanted.substr(0, bar) << "\n" << context;
        }
    }
}

// Reported crashes close the program with exit code 1 (the close action); what goes on exits 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, CrashTestModes,
    ::testing::Values(
        TModeCase{"null-read", "EAccessViolation", "Read of address $0000000000000000", "null-read", "CrashFunctions.NullRead", 1, 0, nullptr},
        TModeCase{"null-write", "EAccessViolation", "Write of address $0000000000000000", "null-write", "CrashFunctions.NullWrite", 1, 0, nullptr},
        TModeCase{"div-zero", "EDivByZero", "Division by zero", "div-zero", "CrashFunctions.DivideByZero", 1, 0, nullptr},
        TModeCase{"abort", "BcbTermination", "Abnormal program termination", "abort", "CrashFunctions.Abort", 1, 0, nullptr},
        TModeCase{"stack-overflow", "EStackOverflow", "Stack overflow", "stack-overflow", "CrashFunctions.StackOverflow", 1, 0, nullptr},
        TModeCase{"thread-stack-overflow", "EStackOverflow", "Stack overflow", "stack-overflow", "CrashFunctions.StackOverflow", 1, 0, nullptr},
        TModeCase{"throw-main", "std::runtime_error", "thrown in main", nullptr, nullptr, 1, 0, nullptr},
        TModeCase{"throw-thread", "std::runtime_error", "thrown in a std::thread", nullptr, nullptr, 1, 0, nullptr},
        TModeCase{"throw-qthread", "std::runtime_error", "thrown in a QThread", nullptr, nullptr, 1, 0, nullptr},
        TModeCase{"slot-throw", "std::runtime_error", "thrown in a slot", nullptr, nullptr, 0, 0, "continued"},
        TModeCase{"user-error", nullptr, nullptr, nullptr, nullptr, 0, 0, "warning: The file name is missing.\ncontinued"},
        TModeCase{"eabort", nullptr, nullptr, nullptr, nullptr, 0, 0, "continued"},
        TModeCase{"exit-while-reporting", "std::runtime_error", "thrown before the exit", nullptr, nullptr, 7, 0, "continued"},
        TModeCase{"terminate", "BcbTermination", "Abnormal program termination", "terminate", "CrashFunctions.Terminate", 1, 0, nullptr},
        TModeCase{"external", "EExternalSignal", "External signal SIGSEGV from process ", nullptr, nullptr, 1, 0, nullptr},
        TModeCase{"grab-throw", "std::runtime_error", "thrown while grabbing", nullptr, nullptr, 0, 0, "mouse grab taken|continued\nmouse grab released"},
        TModeCase{"two-threads", "EAccessViolation", "Read of address", "null-read", "CrashFunctions.NullRead", 1, 0, nullptr}),
    [](const ::testing::TestParamInfo<TModeCase>& info) {
        std::string name = info.param.Mode;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

// The thread sections in the order of their titles.
std::vector<std::string> SectionTitles(const std::string& report)
{
    std::vector<std::string> titles;
    const std::vector<std::string> lines = Lines(report);
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i - 1].empty() && !lines[i].empty() && lines[i].find(':') != std::string::npos &&
            (lines[i].back() == ':' || lines[i].find("): <") != std::string::npos || lines[i].find("): ") != std::string::npos))
            titles.push_back(lines[i]);
    return titles;
}

// A frozen main thread: the watchdog's report carries FrozenText, no class, and the main thread's
// section first; the program goes on once the main thread answers again.
TEST(CrashTestThreads, FrozenMainThread)
{
    const TChildResult r = RunCrashTest("freeze");
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    EXPECT_TRUE(r.Exited()) << r.Out << r.Err;
    EXPECT_EQ(r.ExitCode(), 0) << r.Out << r.Err;
    EXPECT_EQ(r.Out.rfind("The application seems to be frozen.", 0), 0u) << r.Out;
    EXPECT_EQ(Field(r.Out, "exception message"), "The application seems to be frozen.") << r.Out;
    EXPECT_EQ(Field(r.Out, "exception class"), "") << r.Out;
    const std::vector<std::string> titles = SectionTitles(r.Out);
    ASSERT_FALSE(titles.empty()) << r.Out;
    EXPECT_EQ(titles[0].rfind("main thread (", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("FreezeMainThread"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("continued"), std::string::npos) << r.Out;
}

// A named worker blocked beside the crash: its section is titled by its name and says who
// created it.
TEST(CrashTestThreads, NamedBlockedWorker)
{
    const TChildResult r = RunCrashTest("named-worker");
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    EXPECT_EQ(r.ExitCode(), 1) << r.Out << r.Err;
    const std::vector<std::string> titles = SectionTitles(r.Out);
    ASSERT_GE(titles.size(), 2u) << r.Out;
    EXPECT_EQ(titles[0].rfind("main thread (", 0), 0u) << r.Out;
    EXPECT_EQ(titles[1].rfind("worker ($", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(">> created by main thread ($"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("CrashBesideANamedWorker"), std::string::npos) << r.Out;
}

// An overflow of the main thread's stack leaves the stack pointer below the stack's mapping: the
// trace starts at the stack's first readable page and shows the recursion down from main.
TEST(CrashTestThreads, MainThreadStackOverflowShowsTheRecursion)
{
    const TChildResult r = RunCrashTest("stack-overflow");
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    const std::vector<std::string> titles = SectionTitles(r.Out);
    ASSERT_FALSE(titles.empty()) << r.Out;
    EXPECT_EQ(titles[0].rfind("main thread (", 0), 0u) << r.Out;
    const size_t section = r.Out.find(titles[0]);
    const std::string trace = r.Out.substr(section, r.Out.find("\r\n\r\n", section) - section);
    EXPECT_EQ(trace.find(">> stack not accessible"), std::string::npos) << trace;
    EXPECT_NE(trace.find("uCrashFunctions.cpp  " + std::to_string(MarkLine("stack-overflow")) + " CrashFunctions.StackOverflow"),
              std::string::npos) << trace;
    EXPECT_NE(trace.find(" main\r\n"), std::string::npos) << trace;
}

// A recursion whose locals are never written overflows over the return addresses that ended
// calls left behind (our own, through a pointer, and the start's in the library): the first frame
// of the recursion lies over them, so none is its caller. On the main thread and on a thread
// started through the reporter's thread start, the recursion's caller follows it directly.
TEST(CrashTestThreads, OverflowOverEndedCallsListsNoLeftovers)
{
    for (const char* mode : {"overflow-leftovers", "thread-overflow-leftovers"}) {
        SCOPED_TRACE(mode);
        const TChildResult r = RunCrashTest(mode);
        ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
        EXPECT_EQ(Field(r.Out, "exception class"), "EStackOverflow") << r.Out;
        const std::vector<std::string> titles = SectionTitles(r.Out);
        ASSERT_FALSE(titles.empty()) << r.Out;
        const size_t section = r.Out.find(titles[0]);
        const std::string text = r.Out.substr(section, r.Out.find("\r\n\r\n", section) - section);
        const std::vector<std::string> trace = Lines(text);
        ASSERT_GE(trace.size(), 3u) << text;
        EXPECT_NE(trace[1].find(" " + std::to_string(MarkLine("overflow-leftovers"))
                      + " CrashFunctions.{anonymous_namespace}.OverflowOverLeftovers"),
                  std::string::npos) << text;
        EXPECT_NE(trace[2].find(" CrashFunctions.StackOverflowOverEndedCalls"), std::string::npos) << text;
        for (const char* leftover : {"Ended1", "Ended4", "Dispatch", "ld-linux", "Qt6"})
            EXPECT_EQ(text.find(leftover), std::string::npos) << leftover << "\n" << text;
    }
}

// Below main the main thread's trace goes straight on to the C library's start, whether the main
// thread crashed or was stopped beside a crash: a stale code address left in main's frame or in
// the start code's frame makes up no caller.
TEST(CrashTestThreads, NothingBetweenMainAndTheLibrarysStart)
{
    for (const char* mode : {"null-read", "throw-thread", "external"}) {
        SCOPED_TRACE(mode);
        const TChildResult r = RunCrashTest(mode);
        ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
        const std::vector<std::string> titles = SectionTitles(r.Out);
        const auto title = std::find_if(titles.begin(), titles.end(),
            [](const std::string& t) { return t.rfind("main thread (", 0) == 0; });
        ASSERT_NE(title, titles.end()) << r.Out;
        const size_t section = r.Out.find(*title);
        const std::vector<std::string> trace = Lines(r.Out.substr(section, r.Out.find("\r\n\r\n", section) - section));
        auto endsWith = [](const std::string& line, const std::string& tail) {
            return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        };
        const auto atMain = std::find_if(trace.begin(), trace.end(), [&](const std::string& l) { return endsWith(l, " main"); });
        ASSERT_NE(atMain, trace.end()) << r.Out;
        // The C library's own nameless start function may stand before __libc_start_main.
        auto start = atMain + 1;
        if (start != trace.end() && start->find(" libc.so.6+$") != std::string::npos)
            ++start;
        ASSERT_NE(start, trace.end()) << r.Out;
        EXPECT_TRUE(endsWith(*start, " __libc_start_main")) << *start << "\n" << r.Out;
    }
}

TEST(CrashTestNeverWorse, TwoThreadsCrashingTogetherGiveTwoReports)
{
    // On a loaded machine the second thread may still be waking from the start barrier when the
    // first report stops it: then only one thread faulted (no trace stands in the fatal signal
    // handler but the reporting one's), and the run says nothing. Such runs are tried again.
    // Where the other thread stood when a report stopped it (in the barrier, at its fault, in
    // the handler) depends on the machine's load; each report's own thread does not.
    const std::string start = "An error occurred in the application:";
    for (int attempt = 0; attempt < 20; ++attempt) {
        const TChildResult r = RunCrashTest("two-threads");
        ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
        std::vector<std::string> reports;
        for (size_t at = r.Out.find(start); at != std::string::npos;) {
            const size_t next = r.Out.find(start, at + 1);
            reports.push_back(r.Out.substr(at, next == std::string::npos ? std::string::npos : next - at));
            at = next;
        }
        if (reports.size() == 1 && r.Out.find(" FatalSignalHandler\r\n") == std::string::npos)
            continue;
        ASSERT_EQ(reports.size(), 2u) << r.Out << r.Err;
        std::set<std::string> faulting;
        for (const std::string& report : reports) {
            EXPECT_NE(report.find("exception class   : EAccessViolation\r\n"), std::string::npos) << report;
            // The report's first section is its faulting thread, stopped in the fault.
            const std::vector<std::string> titles = SectionTitles(report);
            ASSERT_FALSE(titles.empty()) << report;
            faulting.insert(titles[0]);
            const size_t section = report.find(titles[0]);
            const std::vector<std::string> trace = Lines(report.substr(section, report.find("\r\n\r\n", section) - section));
            ASSERT_GE(trace.size(), 2u) << report;
            const std::string fault = " CrashFunctions.NullRead";
            EXPECT_TRUE(trace[1].size() > fault.size() && trace[1].compare(trace[1].size() - fault.size(), fault.size(), fault) == 0)
                << report;
        }
        EXPECT_EQ(faulting.size(), 2u) << "each report is of its own thread\n" << r.Out;
        return;
    }
    FAIL() << "the second thread never reached its fault in 20 runs";
}

// A phase-0 handler that faults: the handling thread's own fault is an emergency report on
// standard error, and the process dies by the signal.
TEST(CrashTestNeverWorse, CrashingHandlerEndsInAnEmergencyReport)
{
    const TChildResult r = RunCrashTest("phase0-crash");
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    EXPECT_EQ(r.Signal(), SIGSEGV) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("emergency report: a fault in the crash reporter's handling thread"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("signal            : SIGSEGV (11)"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("crashtest+$"), std::string::npos) << r.Err;
}

// A phase-0 handler that never returns: the waiting signal handler gives up after the guard time
// with a minimal report and the death by its signal.
TEST(CrashTestNeverWorse, BlockingHandlerEndsInAMinimalReport)
{
    const int64_t start = NowMs();
    const TChildResult r = RunCrashTest("phase0-block", {"CRASHTEST_GUARD_MS=700"});
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    EXPECT_GE(NowMs() - start, 700);
    EXPECT_EQ(r.Signal(), SIGSEGV) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("minimal report: the crash reporter did not answer in time"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("fault address     : $0000000000000000"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("instruction       : $"), std::string::npos) << r.Err;
}

// The emergency and the minimal report go where the report goes, the data folder, never into the
// folder the program was started in: a link planted there as "bugreport.txt" gets nothing, and
// the report is readable by its user alone.
TEST(CrashTestNeverWorse, FallbackReportsGoToTheDataFolderPrivately)
{
    const struct {
        const char* Mode;
        const char* Title;
    } cases[] = {
        {"phase0-crash", "emergency report: a fault in the crash reporter's handling thread"},
        {"phase0-block", "minimal report: the crash reporter did not answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        char pattern[] = "/tmp/crashtest-shared-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string shared = pattern, target = shared + "/target.txt", data = shared + "/data";
        std::ofstream(target) << "untouched\n";
        ASSERT_EQ(symlink(target.c_str(), (shared + "/bugreport.txt").c_str()), 0);
        ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
        const TChildResult r = RunCrashTest(c.Mode, {"CRASHTEST_GUARD_MS=700", "CRASHTEST_DATA_DIR=" + data}, 30000, shared);
        ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
        EXPECT_EQ(r.Signal(), SIGSEGV) << r.Out << r.Err;
        EXPECT_EQ(Slurp(target), "untouched\n");
        struct stat info {};
        ASSERT_EQ(lstat((data + "/bugreport.txt").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_NE(Slurp(data + "/bugreport.txt").find(c.Title), std::string::npos) << r.Err;
        std::filesystem::remove_all(shared);
    }
}

// A fault inside the loader's module walk, which holds the loader's lock, with a handler that
// never returns: the reporter does not call into the loader on its way, so the minimal report
// after the guard time still places the addresses in their modules.
TEST(CrashTestNeverWorse, AFaultUnderTheLoaderLockKeepsTheModuleList)
{
    const TChildResult r = RunCrashTest("loader-lock", {"CRASHTEST_GUARD_MS=700"});
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    EXPECT_EQ(r.Signal(), SIGSEGV) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("minimal report: the crash reporter did not answer in time"), std::string::npos) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Err, std::regex("instruction       : \\$[0-9a-f]{16} crashtest\\+\\$[0-9a-f]+")))
        << r.Err;
}

// Under a file-size limit the reporter's file writes fail; the program is not killed by SIGXFSZ
// halfway, and what goes to standard error comes first and whole.
TEST(CrashTestNeverWorse, AFileSizeLimitCostsOnlyTheFile)
{
    char pattern[] = "/tmp/crashtest-fsize-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, file = folder + "/report.txt";
    {
        SCOPED_TRACE("the automatic save of a whole report");
        const TChildResult r = RunCrashTest("null-read", {"CRASHTEST_FSIZE=2048", "CRASHTEST_BOX=0,0," + file});
        ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
        EXPECT_NE(r.Signal(), SIGXFSZ) << r.Out << r.Err;
        EXPECT_NE(r.Out.find("CrashFunctions.NullRead"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("modules:"), std::string::npos) << "the report on the console is whole";
        struct stat info {};
        if (stat(file.c_str(), &info) == 0) {
            EXPECT_LE(info.st_size, 2048);
        }
    }
    {
        SCOPED_TRACE("the emergency report of a fault in the reporter");
        const TChildResult r = RunCrashTest("phase0-crash", {"CRASHTEST_FSIZE=0", "CRASHTEST_DATA_DIR=" + folder});
        ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
        EXPECT_EQ(r.Signal(), SIGSEGV) << r.Out << r.Err;
        EXPECT_NE(r.Err.find("emergency report: a fault in the crash reporter's handling thread"), std::string::npos)
            << r.Err;
        EXPECT_NE(r.Err.find("return addresses:"), std::string::npos) << r.Err;
    }
    std::filesystem::remove_all(folder);
}

// An automatic save that fails says so on standard error, naming the file and the cause; the
// report still reaches standard output.
TEST(CrashTestNeverWorse, AFailedAutomaticSaveSaysWhy)
{
    char pattern[] = "/tmp/crashtest-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, notAFolder = folder + "/plain";
    std::ofstream(notAFolder) << "x";
    const std::string file = notAFolder + "/report.txt";
    const TChildResult r = RunCrashTest("null-read", {"CRASHTEST_BOX=0,0," + file, "LANGUAGE=", "LC_ALL=C"});
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("The bug report could not be saved to " + file + ": Not a directory\n"), std::string::npos)
        << r.Err;
    EXPECT_NE(r.Out.find("CrashFunctions.NullRead"), std::string::npos) << r.Out;
    std::filesystem::remove_all(folder);
}

// A termination lists from the function that called std::terminate: none of the reporter's or
// the C++ library's frames come first.
TEST(CrashTestModes, TerminationListsFromItsCaller)
{
    const TChildResult r = RunCrashTest("terminate");
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    const std::vector<std::string> titles = SectionTitles(r.Out);
    ASSERT_FALSE(titles.empty()) << r.Out;
    const std::vector<std::string> trace = Lines(r.Out.substr(r.Out.find(titles[0])));
    ASSERT_GE(trace.size(), 2u) << r.Out;
    EXPECT_NE(trace[1].find(" " + std::to_string(MarkLine("terminate")) + " CrashFunctions.Terminate"), std::string::npos) << r.Out;
    // The disassembly shows that function too, from its entry.
    const size_t listing = r.Out.find("\r\ndisassembling:\r\n");
    ASSERT_NE(listing, std::string::npos) << r.Out;
    const std::string first = Lines(r.Out.substr(listing + 2)).at(1);
    EXPECT_TRUE(std::regex_search(first, std::regex("public .*CrashFunctions\\.Terminate: +; function entry point"))) << r.Out;
    // The marked instruction is the call of std::terminate.
    EXPECT_TRUE(std::regex_search(r.Out.substr(listing), std::regex("> call +[^\r]*; _ZSt9terminatev"))) << r.Out;
}

// The program's settings hold a key, a token and an address with its password: the report on
// the console and in the file shows each masked.
TEST(CrashTestNeverWorse, TheReportMasksTheSettingsCredentials)
{
    char pattern[] = "/tmp/crashtest-mask-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, file = folder + "/report.txt";
    std::filesystem::create_directories(folder + "/config/Orvik Software");
    std::ofstream(folder + "/config/Orvik Software/Tarvell.ini")
        << "[Settings]\napikey=K3Y-one\nProxyServer=http://me:Pa55word@proxy.example:8080/\n"
           "[Sites]\n0=https://h.example/pois.xml?lang=de&access_token=T0ken-two\n";
    const TChildResult r = RunCrashTest("null-read", {"CRASHTEST_BOX=0,0," + file, "XDG_CONFIG_HOME=" + folder + "/config"});
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    const std::string saved = Slurp(file);
    for (const std::string& text : {r.Out, saved}) {
        EXPECT_NE(text.find("apikey=********"), std::string::npos) << text;
        EXPECT_NE(text.find("ProxyServer=http://********@proxy.example:8080/"), std::string::npos) << text;
        EXPECT_NE(text.find("0=https://h.example/pois.xml?lang=de&access_token=********"), std::string::npos) << text;
        for (const char* secret : {"K3Y-one", "Pa55word", "T0ken-two"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    std::filesystem::remove_all(folder);
}

// The second crash's automatic save keeps the first report whole in the file.
TEST(CrashTestNeverWorse, TwoCrashesInARowKeepBothReports)
{
    char pattern[] = "/tmp/crashtest-twice-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, file = folder + "/report.txt";
    const TChildResult first = RunCrashTest("null-read", {"CRASHTEST_BOX=0,0," + file});
    ASSERT_FALSE(first.TimedOut) << first.Out << first.Err;
    const std::string afterFirst = Slurp(file);
    ASSERT_EQ(afterFirst.rfind("date/time", 0), 0u) << afterFirst;
    const TChildResult second = RunCrashTest("div-zero", {"CRASHTEST_BOX=0,0," + file});
    ASSERT_FALSE(second.TimedOut) << second.Out << second.Err;
    const std::string both = Slurp(file);
    ASSERT_GT(both.size(), afterFirst.size());
    EXPECT_EQ(both.compare(0, afterFirst.size(), afterFirst), 0) << "the first report changed";
    EXPECT_EQ(both.substr(afterFirst.size()).rfind("date/time", 0), 0u);
    EXPECT_NE(both.find("CrashFunctions.NullRead"), std::string::npos);
    EXPECT_NE(both.find("CrashFunctions.DivideByZero"), std::string::npos);
    std::filesystem::remove_all(folder);
}

// A name server that never answers two recipients' look-ups: the mail step ends at its deadline
// while the guard hears that it goes on, so the whole report is saved, shown and kept.
TEST(CrashTestNeverWorse, ASilentNameServerCostsTheMailNotTheReport)
{
    char pattern[] = "/tmp/crashtest-mail-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, file = folder + "/report.txt";
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::ofstream(folder + "/resolv.conf") << "nameserver 127.0.0.1\n";
    std::ofstream(folder + "/route") << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                                        "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const TChildResult r = RunCrashTest("null-read", {"CRASHTEST_BOX=0,0," + file, "CRASHTEST_GUARD_MS=2000",
        "CRASHTEST_MAIL=" + std::to_string(ntohs(address.sin_port)) + "," + folder}, 60000);
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("mail step: failed after "), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("minimal report"), std::string::npos) << r.Err;
    const std::string saved = Slurp(file);
    EXPECT_NE(saved.find("CrashFunctions.NullRead"), std::string::npos) << saved;
    EXPECT_NE(saved.find("modules:"), std::string::npos) << "the saved report is whole";
    EXPECT_NE(r.Out.find("modules:"), std::string::npos) << r.Out;
    char buffer[512];
    int queries = 0;
    while (recv(silent, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
        ++queries;
    EXPECT_GE(queries, 2) << "both recipients were looked up";
    close(silent);
    std::filesystem::remove_all(folder);
}

// A division by zero: the listing starts at the function's entry, under its name, and marks the
// faulting instruction further down.
TEST(CrashTestModes, DisassemblyStartsAtTheFunctionsEntry)
{
    const TChildResult r = RunCrashTest("div-zero");
    ASSERT_FALSE(r.TimedOut) << r.Out << r.Err;
    const size_t at = r.Out.find("\r\ndisassembling:\r\n");
    ASSERT_NE(at, std::string::npos) << r.Out;
    const std::string listing = r.Out.substr(at + 19);
    const std::string first = listing.substr(0, listing.find("\r\n"));
    EXPECT_NE(first.find("public uCrashFunctions.cpp.CrashFunctions.DivideByZero:"), std::string::npos) << listing;
    EXPECT_NE(first.find("; function entry point"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("sub_"), std::string::npos) << listing;
    const size_t marked = listing.find("> idiv");
    ASSERT_NE(marked, std::string::npos) << listing;
    EXPECT_GT(marked, first.size()) << "the faulting instruction is not the first line";
}

TEST(CrashTestNeverWorse, AfterDoneTheDefaultDeathIsBack)
{
    const TChildResult r = RunCrashTest("done-default");
    ASSERT_FALSE(r.TimedOut);
    EXPECT_EQ(r.Signal(), SIGSEGV) << r.Out << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.find("report"), std::string::npos) << r.Err;
}

} // namespace
