// The single-instance handshake: a local socket named after the main window's class and the user.
// Each frame carries a message code, wParam and data; the receiver answers every frame after it
// has handled it, so the sender's frames take effect in order.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

inline constexpr int WM_COPYDATA_CODE = 74; // open a forwarded path
inline constexpr int WM_AUTOUPDATE = 2024; // reconnect and run an update; wParam 1 = silent
inline constexpr int WM_SHOWMAINFORM = 2025; // show the main window and bring it to the front
inline constexpr int WM_EXITAPP = 2026; // File, Exit

// The socket path, in a folder of this user's that no one else can write: "$XDG_RUNTIME_DIR/
// TfmTarvellMainForm", else the same in "tarvell-" + the user id in $TMPDIR (or in /tmp when that
// path is too long for a socket name), made 0700 when missing; in the data folder when someone
// else took that one. Empty when none of them will do: the start then runs its own copy.
QString InstanceServerName();

// Makes the look for a running copy and the listening that follows one step between starts: a
// start holds it from its first look until it listens itself or has forwarded its command line.
// The lock file lies beside the socket; the system frees the lock when the process ends. A lock
// file of another user's is never used.
class TInstanceStartLock {
public:
    explicit TInstanceStartLock(const QString& serverName = InstanceServerName());
    ~TInstanceStartLock();
    TInstanceStartLock(const TInstanceStartLock&) = delete;
    TInstanceStartLock& operator=(const TInstanceStartLock&) = delete;
    // Waits at most timeoutMs; false when the lock could not be had (a copy that hangs while
    // starting), the start then goes on without it.
    bool Acquire(int timeoutMs = 10000);
    void Release();
    bool IsHeld() const { return FFd >= 0; }

private:
    QString FFileName;
    int FFd = -1;
};
// The lock of this process's start: taken by the entry point, released once the editor listens.
TInstanceStartLock& StartLock();

// One message of the handshake.
struct TInstanceMessage {
    int Code = 0;
    int WParam = 0;
    QByteArray Data;
};

// How long a forwarding start waits for a running copy that says nothing (ms): the whole start
// then ends within 10 s.
inline constexpr int ForwardAnswerTimeoutMs = 8000;

// Sender side. Connects to the running copy; false when there is none.
class TInstanceClient {
public:
    explicit TInstanceClient(const QString& serverName = InstanceServerName());
    ~TInstanceClient();
    // False as well when the listener belongs to another user.
    bool Connect(int timeoutMs = 1000);
    // Sends one frame and waits until the receiver has handled it; false when the copy vanished
    // or said nothing for the answer time-out (NoAnswer then tells).
    bool Send(const TInstanceMessage& message);
    void SetAnswerTimeout(int ms) { FAnswerTimeoutMs = ms; }
    bool NoAnswer() const { return FNoAnswer; }

private:
    QString FName;
    std::unique_ptr<QLocalSocket> FSocket;
    int FAnswerTimeoutMs = ForwardAnswerTimeoutMs;
    bool FNoAnswer = false;
};

// The messages a later start forwards for its command line: one 74 per path in order (relative
// paths made absolute), 2024 for "/update" (wParam 1 with "/silent"), 2025 unless "/tray".
std::vector<TInstanceMessage> ForwardedMessages(const QStringList& params);

// The "/PROF:" switches among params (any case), as given.
QStringList NamedProfileSwitches(const QStringList& params);
// Two update requests (2024) as one: silent only when both are, their named profiles joined, each
// once (names compare case-insensitively). A request naming no profile updates every profile, and
// so does the joined one.
TInstanceMessage MergeAutoUpdateMessages(const TInstanceMessage& earlier, const TInstanceMessage& later);

enum class TForwardResult {
    NoCopy, // none listens: this process starts the editor
    Forwarded, // handed over, or the copy ended meanwhile (it may have just been closing)
    NoAnswer, // a copy listens but said nothing for the answer time-out
};

// Forwards params to the running copy.
TForwardResult ForwardToRunningCopy(const QStringList& params, const QString& serverName = InstanceServerName(),
    int answerTimeoutMs = ForwardAnswerTimeoutMs);

// Receiver side, owned by the running editor.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;
    // Starts listening; false when a live copy answers on the name. A socket left by a copy that
    // ended without closing is removed first.
    // Connections wait until OnMessage is set.
    bool Listen(const QString& serverName = InstanceServerName());
    void Close();
    bool IsListening() const;
    // Handles one message; the sender waits until it returns, told every second while the
    // handler runs an event loop that the copy still answers.
    void SetHandler(std::function<void(const TInstanceMessage&)> handler);

private:
    void AcceptPending();
    void ReadFrames(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> FServer;
    std::function<void(const TInstanceMessage&)> FHandler;
};
