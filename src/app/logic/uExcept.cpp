// The program's crash hook and the settings dump of bug reports and the system information.
#include "app/logic/uExcept.h"

#include "core/uLocations.h"
#include "core/uSettings.h"
#include "core/uSettingsStore.h"
#include "crashreport/logic/VostExcept.h"
#include "crashreport/logic/VostStrings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <cstdio>
#include <mutex>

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

QString DumpText(const QString& text)
{
    // A site or proxy address may carry its credentials, in a value or in a section's name; the
    // dump reaches terminals and mails as it stands.
    return QString::fromStdString(ShownReportText(text.toStdString()));
}

QString DumpValue(const QString& name, const QString& value)
{
    if (IsCredentialName(name.toStdString()))
        return QString::fromLatin1(MaskedValue);
    return DumpText(value);
}

void GetSettingsDump(QString& report, TSettingsDumpReader& reader)
{
    try {
        for (const QString& section : reader.Sections()) {
            report += CrLf + QChar('[') + DumpText(section) + QChar(']') + CrLf;
            for (const QString& name : reader.Names(section))
                report += DumpText(name) + QChar('=') + DumpValue(name, ReadValue(reader, section, name)) + CrLf;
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

// ---------------------------------------------------------------------------------------------
// The crash hook

std::atomic<bool> AppClosing{false};
std::atomic<bool> AppStarting{true};

namespace {

std::mutex DisplayLock;
TUserErrorDisplay Display;

TUserErrorDisplay CurrentDisplay()
{
    const std::lock_guard lock(DisplayLock);
    return Display;
}

void ToStandardError(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

struct TGuiCall {
    std::atomic<bool> Claimed{false};
    QSemaphore Done;
};

} // namespace

bool IsUserErrorException(const ReportedException* exceptObject)
{
    if (!exceptObject || !exceptObject->Exception)
        return false;
    try {
        std::rethrow_exception(exceptObject->Exception);
    } catch (const EUserError&) {
        return true;
    } catch (const EPrinter&) {
        return true;
    } catch (const EInOutError&) {
        return true;
    } catch (const EStoreError&) {
        // Only raised when the settings file cannot be written: a file-write error like EInOutError.
        return true;
    } catch (...) {
    }
    return false;
}

QString UserErrorText(const ReportedException* exceptObject)
{
    QString message;
    if (exceptObject && exceptObject->Exception) {
        try {
            std::rethrow_exception(exceptObject->Exception);
        } catch (const ETarvellError& e) {
            message = e.Message();
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    // A message that is already a sentence would end in ".." otherwise.
    if (!message.endsWith(QChar('.')))
        message += QChar('.');
    return message;
}

void SetUserErrorDisplay(const TUserErrorDisplay& display)
{
    const std::lock_guard lock(DisplayLock);
    Display = display;
}

bool RunOnGuiThread(const std::function<void()>& body, std::chrono::milliseconds startTimeout)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        body();
        return true;
    }
    auto call = std::make_shared<TGuiCall>();
    QMetaObject::invokeMethod(app, [call, body] {
        if (call->Claimed.exchange(true))
            return;
        try {
            body();
        } catch (...) {
        }
        call->Done.release();
    }, Qt::QueuedConnection);
    // The call must start in time; once started it may take as long as the user does.
    if (!call->Done.tryAcquire(1, int(startTimeout.count()))) {
        if (!call->Claimed.exchange(true))
            return false;
        call->Done.acquire();
    }
    return true;
}

void ShowUserError(const QString& text)
{
    const TUserErrorDisplay display = CurrentDisplay();
    if (display.OnGuiThread && RunOnGuiThread([&] { display.OnGuiThread(text); }, display.StartTimeout))
        return;
    if (display.Fallback)
        display.Fallback(text);
    else
        ToStandardError(text);
}

void AppExceptionHandler(bool, const ReportedException* exceptObject, uintptr_t, uint32_t, std::string& bugReport, std::string&,
                         bool& canContinue, bool& handled)
{
    if (IsUserErrorException(exceptObject)) {
        ShowUserError(UserErrorText(exceptObject));
        handled = true;
        return;
    }
    if (AppClosing.load() || AppStarting.load()) {
        CrashReportSettings.RestartButtonCaption = QT_TRANSLATE_NOOP("VostExcept", "Restart");
        CrashReportSettings.CloseButtonCaption = QT_TRANSLATE_NOOP("VostExcept", "Close");
        AppClosing.store(false);
    } else {
        CrashReportSettings.RestartButtonCaption = "";
        // Without close, the box's continue would be the only way out of an exception that cannot
        // continue, and it would close the program all the same.
        CrashReportSettings.CloseButtonCaption = canContinue ? "" : QT_TRANSLATE_NOOP("VostExcept", "Close");
    }
    QString report = QString::fromStdString(bugReport);
    AddSettingsToBugReport(report);
    bugReport = report.toStdString();
}

void RegisterAppExceptionHandler() { AddCrashHandler(AppExceptionHandler, smHandlingThread, 1); }
