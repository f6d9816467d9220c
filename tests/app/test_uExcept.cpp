// The settings dump of bug reports: order, masking, the value kinds and the error block.
#include "app/uExcept.h"

#include "support/TestSupport.h"

#include <map>
#include <stdexcept>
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
