// The settings dump of bug reports: order, masking, the value kinds and the error block.
#include "app/logic/uExcept.h"

#include "core/uLocations.h"
#include "core/uRapi.h"
#include "crashreport/logic/VostExcept.h"

#include "support/TestSupport.h"

#include <QEventLoop>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A store whose values have kinds, as a registry's do.
class TKindedReader : public TSettingsDumpReader {
public:
    struct TValue {
        QString Name;
        enum { String, Integer, Binary } Kind;
        QString Text;
        qint64 Number = 0;
        QByteArray Bytes;
    };
    static TValue S(const char* name, const char* text) { return { QString::fromLatin1(name), TValue::String, QString::fromLatin1(text), 0, {} }; }
    static TValue I(const char* name, qint64 n) { return { QString::fromLatin1(name), TValue::Integer, {}, n, {} }; }
    static TValue B(const char* name, QByteArray bytes) { return { QString::fromLatin1(name), TValue::Binary, {}, 0, bytes }; }
    std::vector<std::pair<QString, std::vector<TValue>>> Store;
    QString FailingSection;

    QStringList Sections() override
    {
        QStringList sections;
        for (const auto& section : Store)
            sections << section.first;
        return sections;
    }
    QStringList Names(const QString& section) override
    {
        if (section == FailingSection)
            throw std::runtime_error("access denied");
        QStringList names;
        for (const TValue& value : Find(section))
            names << value.Name;
        return names;
    }
    QString ReadString(const QString& section, const QString& name) override
    {
        const TValue& value = Value(section, name);
        if (value.Kind != TValue::String)
            throw std::invalid_argument("not a string");
        return value.Text;
    }
    qint64 ReadInteger(const QString& section, const QString& name) override
    {
        const TValue& value = Value(section, name);
        if (value.Kind != TValue::Integer)
            throw std::invalid_argument("not an integer");
        return value.Number;
    }
    QByteArray ReadBinary(const QString& section, const QString& name) override { return Value(section, name).Bytes; }

private:
    const std::vector<TValue>& Find(const QString& section) const
    {
        for (const auto& s : Store)
            if (s.first == section)
                return s.second;
        throw std::logic_error("no section");
    }
    const TValue& Value(const QString& section, const QString& name) const
    {
        for (const TValue& value : Find(section))
            if (value.Name == name)
                return value;
        throw std::logic_error("no value");
    }
};

class SettingsDump : public CleanSettingsTest {};

} // namespace

TEST_F(SettingsDump, StoreOrderWithPasswordsMasked)
{
    {
        auto store = CreateSettingsStore();
        store->BeginUpdate();
        store->WriteString(QStringLiteral("Settings"), QStringLiteral("ProxyServer"), QStringLiteral("proxy"));
        store->WriteString(QStringLiteral("Settings"), QStringLiteral("ProxyPassword"), QStringLiteral("secret1"));
        store->WriteString(QStringLiteral("Settings"), QStringLiteral("AutoUpdateApplication"), QStringLiteral("a"));
        store->WriteString(QStringLiteral("SiteConfigs\\http://x.example/s.xml"), QStringLiteral("Password.v2"), QStringLiteral("AB12"));
        store->WriteString(QStringLiteral("SiteConfigs\\http://x.example/s.xml"), QStringLiteral("SmtpPASSWORD"), QStringLiteral("secret2"));
        store->WriteString(QStringLiteral("Sites"), QStringLiteral("0"), QStringLiteral("http://user:secret3@x.example/s.xml"));
        store->WriteString(QStringLiteral("Sites"), QStringLiteral("1"), QStringLiteral("ftp://anon@y.example/ and https://z.example/a@b"));
        store->EndUpdate();
    }
    QString report = QStringLiteral("head");
    AddSettingsToBugReport(report);
    EXPECT_EQ(report,
        QStringLiteral("head\r\n"
                       "\r\n[Settings]\r\nProxyServer=proxy\r\nProxyPassword=********\r\nAutoUpdateApplication=a\r\n"
                       "\r\n[SiteConfigs\\http://x.example/s.xml]\r\nPassword.v2=********\r\nSmtpPASSWORD=********\r\n"
                       "\r\n[Sites]\r\n0=http://********@x.example/s.xml\r\n1=ftp://********@y.example/ and https://z.example/a@b\r\n"));
    EXPECT_FALSE(report.contains(QLatin1String("secret")));
}

// Credentials in a section's name are masked as in values; control characters of names and
// values come out escaped, never raw to a terminal.
TEST_F(SettingsDump, SectionCredentialsMaskedControlCharactersEscaped)
{
    TKindedReader reader;
    reader.Store = { { QStringLiteral("SiteConfigs\\http://user:pw123@host/pois.xml"),
                         { TKindedReader::S("Name", "bell\x07 and esc\x1b[31m"), TKindedReader::S("Url", "https://a:b@h/x") } },
        { QStringLiteral("Tab\tSection"), { TKindedReader::S("Key\x7f", "del") } } };
    QString report;
    GetSettingsDump(report, reader);
    EXPECT_EQ(report,
        QStringLiteral("\r\n[SiteConfigs\\http://********@host/pois.xml]\r\nName=bell\\x07 and esc\\x1B[31m\r\n"
                       "Url=https://********@h/x\r\n\r\n[Tab\\x09Section]\r\nKey\\x7F=del\r\n"));
    EXPECT_FALSE(report.contains(QLatin1String("pw123")));
}

// Tokens and keys are as secret as passwords: by the value's name, inside values and in a
// section's name; names that merely hold "key" stay readable.
TEST_F(SettingsDump, TokensAndKeysMaskedLikePasswords)
{
    TKindedReader reader;
    reader.Store = { { QStringLiteral("SiteConfigs\\https://h.example/pois.xml?apikey=K1&lang=de"),
                         { TKindedReader::S("Url", "https://h.example/q?access_token=T2&x=1"),
                             TKindedReader::S("Proxy", "http://u:P3@proxy.example:8080/"),
                             TKindedReader::S("Extra", "mode=a;secret=S4;token='T 5'") } },
        { QStringLiteral("Settings"),
            { TKindedReader::S("ApiKey", "K6"), TKindedReader::S("access_token", "T7"), TKindedReader::S("SmtpPwd", "P8"),
                TKindedReader::S("Session", "S9"), TKindedReader::S("HotKey", "Ctrl+K"),
                TKindedReader::S("KeyboardLayout", "de"), TKindedReader::I("Auth", 42) } } };
    QString report;
    GetSettingsDump(report, reader);
    EXPECT_EQ(report,
        QStringLiteral("\r\n[SiteConfigs\\https://h.example/pois.xml?apikey=********&lang=de]\r\n"
                       "Url=https://h.example/q?access_token=********&x=1\r\nProxy=http://********@proxy.example:8080/\r\n"
                       "Extra=mode=a;secret=********;token='********'\r\n"
                       "\r\n[Settings]\r\nApiKey=********\r\naccess_token=********\r\nSmtpPwd=********\r\n"
                       "Session=********\r\nHotKey=Ctrl+K\r\nKeyboardLayout=de\r\nAuth=********\r\n"));
    for (const char* secret : { "K1", "T2", "P3", "S4", "T 5", "K6", "T7", "P8", "S9", "42" })
        EXPECT_FALSE(report.contains(QLatin1String(secret))) << secret;
}

TEST_F(SettingsDump, IntegersInDecimalBinaryAsHexPairs)
{
    TKindedReader reader;
    reader.Store = { { QStringLiteral("Kinds"),
        { TKindedReader::S("Text", "abc"), TKindedReader::I("Number", -42),
            TKindedReader::B("Blob", QByteArray("\x00\x0f\xab\xff", 4)), TKindedReader::B("BlobPassword", QByteArray("\x01", 1)) } } };
    QString report;
    GetSettingsDump(report, reader);
    EXPECT_EQ(report, QStringLiteral("\r\n[Kinds]\r\nText=abc\r\nNumber=-42\r\nBlob=000FABFF\r\nBlobPassword=********\r\n"));
}

TEST_F(SettingsDump, AFailingReadEndsWithTheErrorBlock)
{
    TKindedReader reader;
    reader.Store = { { QStringLiteral("A"), { TKindedReader::S("k", "v") } },
        { QStringLiteral("B"), {} }, { QStringLiteral("C"), {} } };
    reader.FailingSection = QStringLiteral("B");
    QString report;
    GetSettingsDump(report, reader);
    EXPECT_EQ(report,
        QStringLiteral("\r\n[A]\r\nk=v\r\n\r\n[B]\r\n\r\n\r\nerror: cannot insert registry contents because of an error:\r\n"
                       "exception type: std::runtime_error\r\nexception message: access denied\r\n"));
}

// --- the crash hook -------------------------------------------------------------------------------

namespace {

// The warnings the hook shows, through a display that records them.
class CrashHook : public CleanSettingsTest {
protected:
    void SetUp() override
    {
        CleanSettingsTest::SetUp();
        Shown.clear();
        SetUserErrorDisplay({[this](const QString& text) { Shown << text; }, [this](const QString& text) { Fallen << text; },
                             std::chrono::milliseconds(300)});
        AppStarting.store(false);
        AppClosing.store(false);
    }
    void TearDown() override
    {
        SetUserErrorDisplay({});
        AppStarting.store(true);
        AppClosing.store(false);
        CrashReportSettings = TCrashReportSettings();
        CleanSettingsTest::TearDown();
    }
    template <typename E>
    static ReportedException Caught(E error)
    {
        try {
            throw error;
        } catch (...) {
            return ReportedException::FromCurrentException();
        }
    }
    bool Run(const ReportedException& e, bool canContinue, std::string& report)
    {
        std::string screenShot;
        bool handled = false;
        AppExceptionHandler(false, &e, 0, 0, report, screenShot, canContinue, handled);
        return handled;
    }
    QStringList Shown, Fallen;
};

struct TUserErrorCase {
    const char* Name;
    ReportedException Error;
    bool UserError;
    QString Text;
};

} // namespace

// User errors become a warning with "." added (not a second one) and no report; every other
// exception is left to the report.
TEST_F(CrashHook, UserErrorsAreWarningsWithoutAReport)
{
    const TUserErrorCase cases[] = {
        {"EUserError", Caught(EUserError(QStringLiteral("Name a file"))), true, QStringLiteral("Name a file.")},
        {"already a sentence", Caught(EUserError(QStringLiteral("The file is gone."))), true, QStringLiteral("The file is gone.")},
        {"EInitRapi", Caught(EInitRapi()), true, EInitRapi().Message() + QChar('.')},
        {"EInOutError", Caught(EInOutError(QStringLiteral("Cannot open file x"))), true, QStringLiteral("Cannot open file x.")},
        {"EPrinter", Caught(EPrinter(QStringLiteral("Printer selected is not valid"))), true,
         QStringLiteral("Printer selected is not valid.")},
        {"EConvertError", Caught(EConvertError(QStringLiteral("'x' is not a number"))), false, {}},
        {"std::runtime_error", Caught(std::runtime_error("boom")), false, {}},
        {"a signal", ReportedException("EAccessViolation", "Access Violation", {"EExternal"}), false, {}},
    };
    for (const TUserErrorCase& c : cases) {
        Shown.clear();
        std::string report = "report";
        EXPECT_EQ(Run(c.Error, true, report), c.UserError) << c.Name;
        EXPECT_EQ(Shown, c.UserError ? QStringList{c.Text} : QStringList{}) << c.Name;
        EXPECT_EQ(report, c.UserError ? "report" : "report\r\n") << c.Name;
    }
}

struct TCaptionCase {
    bool Starting, Closing, CanContinue;
    const char* Restart;
    const char* Close;
};

// Restart and close while the program starts or closes; during normal work neither, except close
// for an exception that cannot continue (its continue would close the program all the same).
TEST_F(CrashHook, BoxCaptionsFollowTheProgramsState)
{
    const ReportedException error = Caught(std::runtime_error("boom"));
    for (const TCaptionCase& c : {TCaptionCase{true, false, true, "Restart", "Close"}, TCaptionCase{false, true, true, "Restart", "Close"},
                                  TCaptionCase{false, false, true, "", ""}, TCaptionCase{false, false, false, "", "Close"}}) {
        AppStarting.store(c.Starting);
        AppClosing.store(c.Closing);
        std::string report;
        EXPECT_FALSE(Run(error, c.CanContinue, report));
        EXPECT_EQ(CrashReportSettings.RestartButtonCaption.Str(), c.Restart) << c.Starting << c.Closing << c.CanContinue;
        EXPECT_EQ(CrashReportSettings.CloseButtonCaption.Str(), c.Close) << c.Starting << c.Closing << c.CanContinue;
        EXPECT_FALSE(AppClosing.load());
    }
}

// The warning waits for the GUI thread only until the call has started; a GUI thread that is not
// handling events (it may be the one waiting for the reporter) gets the fallback.
TEST_F(CrashHook, AWarningFallsBackWhenTheGuiThreadDoesNotTakeIt)
{
    std::thread blocked([] { ShowUserError(QStringLiteral("while blocked")); });
    blocked.join();
    EXPECT_EQ(Shown, QStringList{});
    EXPECT_EQ(Fallen, QStringList{QStringLiteral("while blocked")});
    // The withdrawn call never runs later.
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown, QStringList{});

    std::atomic<bool> done{false};
    std::thread served([&] {
        ShowUserError(QStringLiteral("while served"));
        done.store(true);
    });
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    served.join();
    EXPECT_EQ(Shown, QStringList{QStringLiteral("while served")});
}
