// The editor's start and end.
#include "app/windows/uApplication.h"

#include "app/windowbase/uDialogs.h"
#include "app/windows/uLanguageMenu.h"
#include "app/windows/uSingleInstance.h"
#include "core/uDownload.h"
#include "core/uGeneral.h"
#include "core/uLocations.h"
#include "core/uSettings.h"
#include "ui/AdvHintInfo.h"
#include "formats/uFormats.h"
#include "sites/uUpdateItems.h"
#include "crashreport/logic/VostBugReport.h"
#include "crashreport/logic/VostExcept.h"
#include "crashreport/windows/VostNotify.h"
#include "crashreport/logic/VostReportFile.h"
#include "crashreport/logic/VostTraceProcess.h"
#include "app/logic/uExcept.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QScreen>
#include <QSocketNotifier>
#include <QToolTip>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Qt has no application-wide hint pause: tool tips are shown here with the pause instead.
class THintPause : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty() || widget->toolTipDuration() > 0)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        // Hints carry POI and site texts: never taken for markup.
        QToolTip::showText(help->globalPos(), PlainHintText(widget->toolTip()), widget, QRect(), HintHidePause);
        return true;
    }
};

// The report shows the display mode the program runs in; it follows the primary screen.
void FollowDisplayMode(QApplication& app)
{
    const auto update = [] {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            SetReportDisplayMode(screen->geometry().width(), screen->geometry().height(), screen->depth());
    };
    update();
    QObject::connect(&app, &QGuiApplication::primaryScreenChanged, &app, [update](QScreen* screen) {
        update();
        if (screen)
            QObject::connect(screen, &QScreen::geometryChanged, qApp, update);
    });
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QObject::connect(screen, &QScreen::geometryChanged, &app, update);
}

// The platform names Qt tries, in its order: "-platform", QT_QPA_PLATFORM, the session's kind,
// else the X server.
QStringList PlatformNames(const QProcessEnvironment& env, const QStringList& args)
{
    QString names = QStringLiteral("xcb");
    const QString session = env.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (session == QLatin1String("wayland"))
        names = QStringLiteral("wayland;xcb");
    if (env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        names = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    const qsizetype at = args.indexOf(QStringLiteral("-platform"));
    if (at >= 0 && at + 1 < args.size())
        names = args[at + 1];
    QStringList list;
    for (const QString& name : names.split(QChar(';'), Qt::SkipEmptyParts))
        list << name.section(QChar(':'), 0, 0).trimmed();
    return list;
}

struct TDisplayTexts {
    Q_DECLARE_TR_FUNCTIONS(uApplication)
};

// The platform being made while a TWindowSystemStart is held.
QString StartingPlatform;
QtMessageHandler FormerMessageHandler = nullptr;

void WindowSystemMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QString line = TDisplayTexts::tr("Tarvell cannot start: the display %1 cannot be opened.").arg(StartingPlatform);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(ExitNoDisplay);
    }
    if (context.category && QByteArray(context.category).startsWith("qt.qpa"))
        return;
    if (FormerMessageHandler)
        FormerMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

// The write end the signal handler uses; -1 while no TEndSignals is there.
std::array<int, 2> EndPipe { -1, -1 };
constexpr std::array<int, 3> EndSignalNumbers { SIGTERM, SIGHUP, SIGINT };
std::array<struct sigaction, 3> FormerEndActions {};

extern "C" void OnEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(EndPipe[1], &number, 1);
    errno = saved;
}

} // namespace

QString MissingDisplayCause(const QProcessEnvironment& env, const QStringList& args)
{
    const bool x = !env.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    for (const QString& name : PlatformNames(env, args)) {
        if (name == QLatin1String("xcb") ? x : name.startsWith(QLatin1String("wayland")) ? wayland : true)
            return QString();
    }
    return TDisplayTexts::tr("Tarvell cannot start: there is no display (DISPLAY and WAYLAND_DISPLAY are not set).");
}

bool HasVisibleDisplay(const QProcessEnvironment& env, const QStringList& args)
{
    if (!MissingDisplayCause(env, args).isEmpty())
        return false;
    const QStringList names = PlatformNames(env, args);
    return !names.isEmpty() && names.first() != QLatin1String("offscreen") && names.first() != QLatin1String("minimal");
}

TWindowSystemStart::TWindowSystemStart()
{
    // Named as the user knows it: the X display, the Wayland socket, else the platform.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList names = PlatformNames(env, {});
    const QString first = names.isEmpty() ? QString() : names.first();
    StartingPlatform = first == QLatin1String("xcb") ? env.value(QStringLiteral("DISPLAY"))
        : first.startsWith(QLatin1String("wayland")) ? env.value(QStringLiteral("WAYLAND_DISPLAY"))
                                                     : QString();
    if (StartingPlatform.isEmpty())
        StartingPlatform = names.join(QChar(';'));
    StartingPlatform = QChar('"') + StartingPlatform + QChar('"');
    FormerMessageHandler = qInstallMessageHandler(WindowSystemMessage);
}

TWindowSystemStart::~TWindowSystemStart()
{
    qInstallMessageHandler(FormerMessageHandler);
    FormerMessageHandler = nullptr;
}

TEndSignals::TEndSignals(std::function<void(int signal)> onEnd, QObject* parent)
    : QObject(parent)
    , FOnEnd(std::move(onEnd))
{
    if (EndPipe[0] >= 0 || ::pipe2(EndPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FActive = true;
    auto* notifier = new QSocketNotifier(EndPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { ReadSignals(); });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < EndSignalNumbers.size(); ++i)
        ::sigaction(EndSignalNumbers[i], &action, &FormerEndActions[i]);
}

TEndSignals::~TEndSignals()
{
    if (!FActive)
        return;
    for (size_t i = 0; i < EndSignalNumbers.size(); ++i)
        ::sigaction(EndSignalNumbers[i], &FormerEndActions[i], nullptr);
    ::close(EndPipe[0]);
    ::close(EndPipe[1]);
    EndPipe = { -1, -1 };
}

void TEndSignals::ReadSignals()
{
    unsigned char number = 0;
    while (::read(EndPipe[0], &number, 1) == 1)
        if (FOnEnd)
            FOnEnd(number);
}

TTarvellApplication::TTarvellApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TTarvellApplication::notify(QObject* receiver, QEvent* event)
{
    return VostNotify(receiver, event, [this](QObject* r, QEvent* e) { return QApplication::notify(r, e); });
}

void InitTarvellApplication(QApplication& app)
{
    app.setApplicationName(ApplicationTitle());
    app.setApplicationDisplayName(ApplicationTitle());
    app.setOrganizationName(QStringLiteral("Orvik Software"));
    // Hide In Tray closes the last visible window; only Exit ends the program.
    app.setQuitOnLastWindowClosed(false);
    app.installEventFilter(new THintPause(&app));
    // Relative report file names resolve here: an installed program's own folder is not writable.
    SetReportDataFolder(GetDataDir().toStdString());
    FollowDisplayMode(app);
    static const std::string version = [] {
        const TFileVersionNumbers v = ProgramVersionNumbers();
        return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build).toStdString();
    }();
    CrashReportSettings.VersionVariable = &version;
    // A trace asked for with no buffer goes to the clipboard, which only the GUI thread may touch.
    SetTraceClipboardProc([](const std::string& report) {
        const QString text = QString::fromStdString(report);
        RunOnGuiThread([&text] { QGuiApplication::clipboard()->setText(text); }, std::chrono::milliseconds(1500));
    });
    RegisterAllFormats();
    InstallWebLocationHandler();
    InstallClickErrorDisplay();
    SetHourglassHandler([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

int RunTarvell(QApplication& app, const TRunWindows& runWindows)
{
    InitTarvellApplication(app);
    SetStartupLanguage();
    TInstanceServer server;
    // With "/multi" another copy may own the name; this one then runs without it.
    const bool firstCopy = server.Listen();
    // From here on a later start finds this copy answering.
    StartLock().Release();
    LoadAutoUpdateProfiles();
    runWindows(server, firstCopy);
    server.Close();
    ClearAutoUpdateProfiles();
    const QString error = FinalizeSettings();
    if (!error.isEmpty())
        ShowWarning(nullptr, error);
    return 0;
}
