// The single-instance handshake over a local socket.
#include "app/windows/uSingleInstance.h"

#include "core/uGeneral.h"
#include "core/uLocations.h"
#include "sites/uAutoStart.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A path, a wParam and a length are small; a frame larger than this is not ours.
constexpr quint32 MaxFrameData = 64 * 1024;
constexpr int HeaderSize = 12;
constexpr char Ack = 1;
// Sent every second while the receiver handles a frame in an event loop (a box it shows): the
// sender then waits on, while a copy that is stopped or busy outside its loop sends nothing.
constexpr char Busy = 2;
constexpr int BusyIntervalMs = 1000;

QByteArray EncodeFrame(const TInstanceMessage& m)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(m.Code) << qint32(m.WParam) << quint32(m.Data.size());
    frame.append(m.Data);
    return frame;
}

// Only a socket file of this user's is connected to: another's learns nothing, not even a start.
bool IsOwnSocketFile(const QString& name)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool IsOwnPeer(const QLocalSocket& socket)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::getuid();
}

// The running copy has its own working folder: a relative path names the file of ours only when
// it is made absolute here. Locations with a scheme ("MOBILE://...") and empty ones pass as given.
QString ForwardedPath(const QString& param)
{
    if (param.isEmpty() || param.contains(QLatin1String("://")) || !QDir::isRelativePath(param))
        return param;
    return QDir::current().absoluteFilePath(param);
}

constexpr char SocketLeaf[] = "/TfmTarvellMainForm";

bool FitsSocketName(const QString& path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// A folder of this user's that no one else can write into: nobody else can have put a socket or a
// lock there.
bool IsOwnClosedFolder(const QString& folder)
{
    struct stat st {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes folder (0700) when missing; true when it is then this user's own, closed folder.
bool MakeOwnFolder(const QString& folder)
{
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return IsOwnClosedFolder(folder);
}

} // namespace

QString InstanceServerName()
{
    const QString leaf = QLatin1String(SocketLeaf);
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && FitsSocketName(runtime + leaf) && IsOwnClosedFolder(runtime))
        return runtime + leaf;
    // A name the system cannot bind would let every start become an editor of its own.
    for (const QString& temp : { QDir::tempPath(), QStringLiteral("/tmp") }) {
        const QString folder = temp + QStringLiteral("/tarvell-") + QString::number(::getuid());
        if (!FitsSocketName(folder + leaf))
            continue;
        if (MakeOwnFolder(folder))
            return folder + leaf;
        break;
    }
    // Someone else took the temporary one: the data folder is the user's own.
    QString data = GetDataDir();
    if (data.endsWith(QChar('/')))
        data.chop(1);
    if (FitsSocketName(data + leaf) && IsOwnClosedFolder(data))
        return data + leaf;
    return QString();
}

TInstanceStartLock::TInstanceStartLock(const QString& serverName)
    : FFileName(serverName.isEmpty() ? QString() : serverName + QStringLiteral(".lock"))
{
}

TInstanceStartLock::~TInstanceStartLock() { Release(); }

bool TInstanceStartLock::Acquire(int timeoutMs)
{
    if (FFd >= 0)
        return true;
    if (FFileName.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(FFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Another user's lock is never waited for.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return false;
        }
        if (clock.elapsed() >= timeoutMs) {
            ::close(fd);
            return false;
        }
        QThread::msleep(20);
    }
    FFd = fd;
    return true;
}

void TInstanceStartLock::Release()
{
    if (FFd < 0)
        return;
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
    FFd = -1;
}

TInstanceStartLock& StartLock()
{
    static TInstanceStartLock lock;
    return lock;
}

TInstanceClient::TInstanceClient(const QString& serverName)
    : FName(serverName)
{
}

TInstanceClient::~TInstanceClient() = default;

bool TInstanceClient::Connect(int timeoutMs)
{
    FSocket = std::make_unique<QLocalSocket>();
    if (FName.isEmpty() || !IsOwnSocketFile(FName))
        return false;
    FSocket->connectToServer(FName);
    if (!FSocket->waitForConnected(timeoutMs))
        return false;
    // Paths and profile names go to a copy of this user's only.
    if (!IsOwnPeer(*FSocket)) {
        FSocket->abort();
        return false;
    }
    return true;
}

bool TInstanceClient::Send(const TInstanceMessage& message)
{
    FNoAnswer = false;
    if (!FSocket || FSocket->state() != QLocalSocket::ConnectedState)
        return false;
    FSocket->write(EncodeFrame(message));
    QElapsedTimer quiet;
    quiet.start();
    const auto silentTooLong = [&] {
        FNoAnswer = quiet.elapsed() >= FAnswerTimeoutMs;
        return FNoAnswer;
    };
    while (FSocket->bytesToWrite() > 0) {
        if (FSocket->state() != QLocalSocket::ConnectedState || silentTooLong())
            return false;
        FSocket->waitForBytesWritten(100);
    }
    // The running copy may show a box while it handles the frame: the answer can take as long as
    // the user does, as long as the copy says it is at it.
    for (;;) {
        char answer = 0;
        while (FSocket->read(&answer, 1) == 1) {
            if (answer != Busy)
                return answer == Ack;
            quiet.restart();
        }
        if (FSocket->state() != QLocalSocket::ConnectedState || silentTooLong())
            return false;
        FSocket->waitForReadyRead(100);
    }
}

std::vector<TInstanceMessage> ForwardedMessages(const QStringList& params)
{
    std::vector<TInstanceMessage> messages;
    for (const QString& param : params)
        if (!IsCommandLineSwitch(param))
            messages.push_back({ WM_COPYDATA_CODE, 0, ForwardedPath(param).toUtf8() });
    auto has = [&](const char* s) {
        return std::any_of(params.begin(), params.end(),
            [s](const QString& p) { return p.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; });
    };
    if (has("/update")) {
        // The profiles named by this start go along, one "/PROF:" switch a line.
        messages.push_back(
            { WM_AUTOUPDATE, has("/silent") ? 1 : 0, NamedProfileSwitches(params).join(QLatin1Char('\n')).toUtf8() });
    }
    if (!has("/tray"))
        messages.push_back({ WM_SHOWMAINFORM, 0, {} });
    return messages;
}

QStringList NamedProfileSwitches(const QStringList& params)
{
    QStringList named;
    for (const QString& param : params)
        if (param.startsWith(QLatin1String("/PROF:"), Qt::CaseInsensitive))
            named << param;
    return named;
}

TInstanceMessage MergeAutoUpdateMessages(const TInstanceMessage& earlier, const TInstanceMessage& later)
{
    const auto named = [](const TInstanceMessage& m) {
        return NamedProfileSwitches(QString::fromUtf8(m.Data).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    };
    const QStringList first = named(earlier);
    const QStringList second = named(later);
    QStringList joined;
    if (!first.isEmpty() && !second.isEmpty()) {
        AddProfileSwitches(joined, first);
        AddProfileSwitches(joined, second);
    }
    return { WM_AUTOUPDATE, earlier.WParam == 1 && later.WParam == 1 ? 1 : 0, joined.join(QLatin1Char('\n')).toUtf8() };
}

TForwardResult ForwardToRunningCopy(const QStringList& params, const QString& serverName, int answerTimeoutMs)
{
    TInstanceClient client(serverName);
    client.SetAnswerTimeout(answerTimeoutMs);
    if (!client.Connect())
        return TForwardResult::NoCopy;
    for (const TInstanceMessage& m : ForwardedMessages(params))
        if (!client.Send(m))
            return client.NoAnswer() ? TForwardResult::NoAnswer : TForwardResult::Forwarded;
    return TForwardResult::Forwarded;
}

TInstanceServer::TInstanceServer(QObject* parent)
    : QObject(parent)
{
}

TInstanceServer::~TInstanceServer()
{
    Close();
}

bool TInstanceServer::Listen(const QString& serverName)
{
    Close();
    if (serverName.isEmpty())
        return false;
    // Qt puts a private socket in place by renaming it over the name, which would take the name
    // from a live copy: ask first whether one answers.
    if (IsOwnSocketFile(serverName)) {
        QLocalSocket probe;
        probe.connectToServer(serverName);
        if (probe.waitForConnected(500) && IsOwnPeer(probe))
            return false;
    }
    QLocalServer::removeServer(serverName);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(serverName)) {
        FServer.reset();
        return false;
    }
    connect(FServer.get(), &QLocalServer::newConnection, this, &TInstanceServer::AcceptPending);
    return true;
}

void TInstanceServer::Close()
{
    if (FServer) {
        FServer->close();
        FServer.reset();
    }
}

bool TInstanceServer::IsListening() const
{
    return FServer && FServer->isListening();
}

void TInstanceServer::SetHandler(std::function<void(const TInstanceMessage&)> handler)
{
    FHandler = std::move(handler);
    AcceptPending();
}

void TInstanceServer::AcceptPending()
{
    if (!FHandler || !FServer)
        return;
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrames(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        ReadFrames(socket);
    }
}

void TInstanceServer::ReadFrames(QLocalSocket* socket)
{
    // A handler may run a nested loop (a message box) that delivers readyRead again; the guard
    // keeps frames of one sender strictly in order.
    if (socket->property("busy").toBool())
        return;
    socket->setProperty("busy", true);
    QPointer<QLocalSocket> guard(socket);
    while (guard && socket->bytesAvailable() >= HeaderSize) {
        const QByteArray header = socket->peek(HeaderSize);
        QDataStream in(header);
        in.setByteOrder(QDataStream::LittleEndian);
        quint32 code = 0, size = 0;
        qint32 wParam = 0;
        in >> code >> wParam >> size;
        if (size > MaxFrameData) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < HeaderSize + qint64(size))
            break;
        socket->skip(HeaderSize);
        TInstanceMessage message { int(code), wParam, socket->read(size) };
        {
            QTimer busy;
            busy.setInterval(BusyIntervalMs);
            connect(&busy, &QTimer::timeout, socket, [socket] {
                socket->write(&Busy, 1);
                socket->flush();
            });
            busy.start();
            FHandler(message);
        }
        if (!guard)
            return;
        socket->write(&Ack, 1);
        socket->flush();
    }
    if (guard)
        socket->setProperty("busy", false);
}
