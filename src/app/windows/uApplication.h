// The editor's start and end: application title, tool-tip pause, data module, main window, the
// single-instance server, the message loop and the settings saved at the end.
#pragma once

#include <QApplication>
#include <QProcessEnvironment>

#include <functional>

class TInstanceServer;

// Tool tips stay this long (ms).
inline constexpr int HintHidePause = 7500;

// The application object: exceptions that leave an event handler go to the crash reporter.
class TTarvellApplication : public QApplication {
public:
    TTarvellApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Sets up the application object as every window expects it (title, no quit when the last
// window closes, tool-tip pause, formats).
void InitTarvellApplication(QApplication& app);

// Creates the windows and runs the message loop until the program ends. server: the
// single-instance server, listening when firstCopy (this copy answers for the program).
using TRunWindows = std::function<void(TInstanceServer& server, bool firstCopy)>;

// Runs the editor until it ends: the start (language, single-instance server, profiles), then
// runWindows, then the end (server closed, settings saved); returns the exit code.
int RunTarvell(QApplication& app, const TRunWindows& runWindows);

// Exit codes of a start that shows no editor.
inline constexpr int ExitNoDisplay = 2; // no window system to show windows on
inline constexpr int ExitNoAnswer = 3; // the running copy did not answer the forward

// Why no window can be shown, as one line naming the cause; empty when a display may be there.
// env: the process environment; args: the command line ("-platform" as Qt reads it).
QString MissingDisplayCause(const QProcessEnvironment& env, const QStringList& args);
// True when the platform Qt takes shows windows a user sees (not "offscreen" or "minimal").
bool HasVisibleDisplay(const QProcessEnvironment& env, const QStringList& args);

// Held while the application object is made: a window system that cannot start ends the process
// with one line on standard error and ExitNoDisplay, not with a crash report; the platform's own
// lines about it are left out.
class TWindowSystemStart {
public:
    TWindowSystemStart();
    ~TWindowSystemStart();
    TWindowSystemStart(const TWindowSystemStart&) = delete;
    TWindowSystemStart& operator=(const TWindowSystemStart&) = delete;
};

// The system's requests to end (SIGTERM, SIGHUP, SIGINT) reach onEnd on the GUI thread through
// the event loop: the handler only writes the signal's number into a pipe. The former handlers
// are back when the object goes.
class TEndSignals : public QObject {
public:
    explicit TEndSignals(std::function<void(int signal)> onEnd, QObject* parent = nullptr);
    ~TEndSignals() override;
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

private:
    void ReadSignals();
    std::function<void(int)> FOnEnd;
    bool FActive = false; // one object at a time holds the handlers
};
