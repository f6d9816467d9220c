// The settings dump of bug reports and the system information.
#include "app/uExcept.h"

#include "core/uSettings.h"

#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The store as the program keeps it: every value is a string.
class TStoreDumpReader : public TSettingsDumpReader {
public:
    TStoreDumpReader()
        : FStore(CreateSettingsStore())
    {
    }
    QStringList Sections() override { return FStore->ReadSections(); }
    QStringList Names(const QString& section) override { return FStore->ReadSection(section); }
    QString ReadString(const QString& section, const QString& name) override
    {
        return FStore->ReadString(section, name, QString());
    }
    qint64 ReadInteger(const QString&, const QString&) override { throw std::bad_cast(); }
    QByteArray ReadBinary(const QString&, const QString&) override { throw std::bad_cast(); }

private:
    std::unique_ptr<TSettingsStore> FStore;
};

QString ClassName(const std::exception& e)
{
    int status = 0;
    const char* mangled = typeid(e).name();
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

QString ExceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const ETarvellError*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

void AppendErrorBlock(QString& report, const std::exception& e)
{
    report += CrLf + CrLf + QStringLiteral("error: cannot insert registry contents because of an error:") + CrLf
        + QStringLiteral("exception type: ") + ClassName(e) + CrLf + QStringLiteral("exception message: ")
        + ExceptionMessage(e) + CrLf;
}

QString ReadValue(TSettingsDumpReader& reader, const QString& section, const QString& name)
{
    try {
        return reader.ReadString(section, name);
    } catch (const std::exception&) {
    }
    try {
        return QString::number(reader.ReadInteger(section, name));
    } catch (const std::exception&) {
    }
    return QString::fromLatin1(reader.ReadBinary(section, name).toHex().toUpper());
}

} // namespace

QString DumpValue(const QString& name, const QString& value)
{
    if (name.toLower().contains(QLatin1String("password")))
        return QString::fromLatin1(MaskedValue);
    // A site or proxy address may carry its credentials: "http://user:secret@host/".
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#@\\s]+@"));
    QString masked = value;
    masked.replace(userInfo, QStringLiteral("\\1") + QLatin1String(MaskedValue) + QChar('@'));
    return masked;
}

void GetSettingsDump(QString& report, TSettingsDumpReader& reader)
{
    try {
        for (const QString& section : reader.Sections()) {
            report += CrLf + QChar('[') + section + QChar(']') + CrLf;
            for (const QString& name : reader.Names(section))
                report += name + QChar('=') + DumpValue(name, ReadValue(reader, section, name)) + CrLf;
        }
    } catch (const std::exception& e) {
        AppendErrorBlock(report, e);
    }
}

void GetSettingsDump(QString& report)
{
    std::unique_ptr<TStoreDumpReader> reader;
    try {
        reader = std::make_unique<TStoreDumpReader>();
    } catch (const std::exception& e) {
        AppendErrorBlock(report, e);
        return;
    }
    GetSettingsDump(report, *reader);
}

void AddSettingsToBugReport(QString& report)
{
    report += CrLf;
    GetSettingsDump(report);
}
