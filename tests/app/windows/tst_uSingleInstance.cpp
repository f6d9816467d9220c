// The single-instance handshake between two real processes.
#include "AppTestSupport.h"

#include "app/windows/uApplication.h"
#include "app/windows/uSingleInstance.h"
#include "core/uLocations.h"
#include "core/uSettingsStore.h"
#include "support/QtWarningGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString Describe(const std::vector<TInstanceMessage>& messages)
{
    QStringList parts;
    for (const TInstanceMessage& m : messages)
        parts << QStringLiteral("%1/%2/%3").arg(m.Code).arg(m.WParam).arg(QString::fromUtf8(m.Data));
    return parts.join(QChar(' '));
}

// Runs the program with params and keeps this event loop turning so that the recording server
// answers; returns the exit code (-1 when it did not end in time).
int RunProgram(const QStringList& params, const QString& folder = QString(), int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(TARVELL_EXE), params);
    if (!process.waitForStarted())
        return -2;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void secondStartForwards_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("received");
        // The running copy works in another folder: a relative path arrives made absolute.
        QTest::newRow("two paths") << QStringList { "/home/u/a.ov2", "rel/b c.ov2" }
                                   << "74/0//home/u/a.ov2 74/0/" + QDir::currentPath() + "/rel/b c.ov2 2025/0/";
        QTest::newRow("device path") << QStringList { "MOBILE://\\My Documents\\a.ov2", "/tray" }
                                     << "74/0/MOBILE://\\My Documents\\a.ov2";
        QTest::newRow("update silent tray") << QStringList { "/update", "/silent", "/tray" } << "2024/1/";
        QTest::newRow("update") << QStringList { "/UPDATE", "/prof:Car" } << "2024/0//prof:Car 2025/0/";
        QTest::newRow("two profiles") << QStringList { "/update", "/silent", "/tray", "/PROF:A", "/PROF:B" }
                                      << "2024/1//PROF:A\n/PROF:B";
        QTest::newRow("tray with path") << QStringList { "/tray", "/tmp/x.gpx" } << "74/0//tmp/x.gpx";
    }
    void secondStartForwards()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, received);
        TInstanceServer server;
        QVERIFY(server.Listen());
        std::vector<TInstanceMessage> messages;
        server.SetHandler([&](const TInstanceMessage& m) { messages.push_back(m); });
        QCOMPARE(RunProgram(params), 0);
        QCOMPARE(Describe(messages), received);
    }

    void multiStartsAnotherEditor()
    {
        TInstanceServer server;
        QVERIFY(server.Listen());
        std::vector<TInstanceMessage> messages;
        server.SetHandler([&](const TInstanceMessage& m) { messages.push_back(m); });
        QProcess process;
        process.start(QStringLiteral(TARVELL_EXE), { "/multi", "/tray" });
        QVERIFY(process.waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(process.state(), QProcess::Running); // its own editor, not a forwarder
        QVERIFY(messages.empty());
        process.kill();
        process.waitForFinished();
    }

    void firstStartInTrayServesAndExitsOnRequest()
    {
        const QString settingsFile = SettingsStoreFileName();
        QFile::remove(settingsFile);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TARVELL_EXE), { "/tray" });
        QVERIFY(process.waitForStarted());
        TInstanceClient client;
        QVERIFY(ConnectOnceUp(client));
        // A forwarded file is opened by the running copy, which goes on serving.
        QTemporaryDir dir;
        const QString poiFile = dir.filePath(QStringLiteral("museum.asc"));
        QFile file(poiFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4.89123, 52.37312, \"Museum\"\r\n");
        file.close();
        QVERIFY(client.Send({ WM_COPYDATA_CODE, 0, poiFile.toUtf8() }));
        QCOMPARE(process.state(), QProcess::Running);
        QVERIFY(client.Send({ WM_EXITAPP, 0, {} }));
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QFile::exists(settingsFile)); // the settings are saved at the end
    }

    // The sample opened by a first start from the project folder (relative path) and named again by
    // a second start from another folder (absolute path) is one file: the second start shows it,
    // and the recent files hold it once, absolute.
    void startedTwiceRelativeThenAbsoluteIsOneRecentFile()
    {
        const QString project = QDir::cleanPath(QStringLiteral(TARVELL_TEST_DATA "/../.."));
        const QString sample = project + QStringLiteral("/samples/amsterdam.ov2");
        QVERIFY(QFile::exists(sample));
        const QString settingsFile = SettingsStoreFileName();
        QFile::remove(settingsFile);
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.setWorkingDirectory(project);
        first.start(QStringLiteral(TARVELL_EXE), { QStringLiteral("samples/amsterdam.ov2") });
        QVERIFY(first.waitForStarted());
        TInstanceClient client;
        QVERIFY(ConnectOnceUp(client));
        QTemporaryDir elsewhere;
        QCOMPARE(RunProgram({ sample }, elsewhere.path()), 0);
        QVERIFY(client.Send({ WM_EXITAPP, 0, {} }));
        QVERIFY(first.waitForFinished(10000));
        TSettingsStore store(settingsFile);
        QCOMPARE(store.ReadString(QStringLiteral("MRU"), QStringLiteral("0"), QString()), sample + QChar('='));
        QCOMPARE(store.ReadString(QStringLiteral("MRU"), QStringLiteral("1"), QStringLiteral("none")), QStringLiteral("none"));
    }

    void waitingUpdateRequestsJoin_data()
    {
        QTest::addColumn<int>("firstSilent");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("secondSilent");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("silent");
        QTest::addColumn<QByteArray>("joined");
        QTest::newRow("profiles joined, each once") << 1 << QByteArray("/PROF:Car\n/prof:Bike") << 1
                                                    << QByteArray("/prof:car\n/PROF:Boat") << 1
                                                    << QByteArray("/PROF:Car\n/prof:Bike\n/PROF:Boat");
        QTest::newRow("silent only when both are") << 1 << QByteArray("/PROF:Car") << 0 << QByteArray("/PROF:Car") << 0
                                                   << QByteArray("/PROF:Car");
        QTest::newRow("every profile wins") << 0 << QByteArray("/PROF:Car") << 1 << QByteArray() << 0 << QByteArray();
        QTest::newRow("the default profile") << 1 << QByteArray("/prof:") << 1 << QByteArray("/PROF:Car") << 1
                                             << QByteArray("/prof:\n/PROF:Car");
    }
    void waitingUpdateRequestsJoin()
    {
        QFETCH(int, firstSilent);
        QFETCH(QByteArray, first);
        QFETCH(int, secondSilent);
        QFETCH(QByteArray, second);
        QFETCH(int, silent);
        QFETCH(QByteArray, joined);
        const TInstanceMessage m
            = MergeAutoUpdateMessages({ WM_AUTOUPDATE, firstSilent, first }, { WM_AUTOUPDATE, secondSilent, second });
        QCOMPARE(m.Code, WM_AUTOUPDATE);
        QCOMPARE(m.WParam, silent);
        QCOMPARE(m.Data, joined);
    }

    // Two starts at the same moment: one editor; the other finds it and forwards. In the first
    // round both are held at the start lock and then let go together, as close as starts come.
    void twoStartsAtOnceMakeOneEditor()
    {
        for (int round = 0; round < 2; ++round) {
            TInstanceStartLock held;
            if (round == 0)
                QVERIFY(held.Acquire(1000));
            QProcess first;
            QProcess second;
            first.setProcessChannelMode(QProcess::ForwardedChannels);
            second.setProcessChannelMode(QProcess::ForwardedChannels);
            first.start(QStringLiteral(TARVELL_EXE), { "/tray" });
            second.start(QStringLiteral(TARVELL_EXE), { "/tray" });
            QVERIFY(first.waitForStarted() && second.waitForStarted());
            if (round == 0) {
                QTest::qWait(1500);
                TInstanceClient probe;
                QVERIFY(!probe.Connect(200)); // neither looked and listened while another might
                QCOMPARE(first.state(), QProcess::Running);
                QCOMPARE(second.state(), QProcess::Running);
                held.Release();
            }
            QElapsedTimer clock;
            clock.start();
            while (first.state() == QProcess::Running && second.state() == QProcess::Running && clock.elapsed() < 20000)
                QTest::qWait(20);
            QTest::qWait(500);
            QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
            QProcess& editor = &ended == &first ? second : first;
            QCOMPARE(ended.state(), QProcess::NotRunning);
            QCOMPARE(ended.exitCode(), 0);
            QCOMPARE(editor.state(), QProcess::Running);
            TInstanceClient client;
            QVERIFY(ConnectOnceUp(client));
            QVERIFY(client.Send({ WM_EXITAPP, 0, {} }));
            QVERIFY(editor.waitForFinished(10000));
        }
    }

    // A temporary folder too long for a socket name: the name falls back to one the system takes.
    void longTemporaryFolderFallsBack()
    {
        const QByteArray old = qgetenv("TMPDIR");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString deep = QString::fromLocal8Bit(old) + QChar('/') + QString(120, QChar('d'));
        QVERIFY(QDir().mkpath(deep));
        qputenv("TMPDIR", deep.toLocal8Bit());
        const QString name = InstanceServerName();
        qputenv("TMPDIR", old);
        const auto restore = qScopeGuard([&runtime] { qputenv("XDG_RUNTIME_DIR", runtime); });
        QCOMPARE(name, QStringLiteral("/tmp/tarvell-%1/TfmTarvellMainForm").arg(getuid()));
        QVERIFY(InstanceServerName().startsWith(QString::fromLocal8Bit(old)));
    }

    // The socket lives in a folder of the user's own that nobody else can write: the session's
    // runtime folder when it is such a folder, else one made 0700 in the temporary folder, else the
    // data folder.
    void serverNameLiesInAFolderOfTheUsersOwn_data()
    {
        QTest::addColumn<QString>("runtime"); // "own": a 0700 folder of ours; "open": 0777; "none"
        QTest::addColumn<QString>("temporary"); // "free", or "taken": an open folder already there
        QTest::addColumn<QString>("folder"); // where the socket then lies
        QTest::newRow("the session's runtime folder") << "own" << "free" << "run";
        QTest::newRow("runtime folder open to all") << "open" << "free" << "tmp/tarvell-uid";
        QTest::newRow("no runtime folder") << "none" << "free" << "tmp/tarvell-uid";
        QTest::newRow("temporary folder taken") << "none" << "taken" << "data";
    }
    void serverNameLiesInAFolderOfTheUsersOwn()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, temporary);
        QFETCH(QString, folder);
        QTemporaryDir base;
        const QString run = base.filePath(QStringLiteral("run"));
        const QString tmp = base.filePath(QStringLiteral("tmp"));
        const QString data = base.filePath(QStringLiteral("data"));
        const QString mine = QStringLiteral("tarvell-%1").arg(getuid());
        QVERIFY(QDir().mkpath(run) && QDir().mkpath(tmp + QChar('/') + (temporary == "taken" ? mine : QString())));
        QFile::setPermissions(run, runtime == "open" ? QFileDevice::Permissions(0x7777) : QFileDevice::Permissions(0x7000));
        if (temporary == "taken")
            QFile::setPermissions(tmp + QChar('/') + mine, QFileDevice::Permissions(0x7777));
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        if (runtime != "none")
            qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
        qputenv("TMPDIR", tmp.toLocal8Bit());
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        ResetDataDirCache();
        const QString name = InstanceServerName();
        qputenv("TMPDIR", oldTmp);
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        ResetDataDirCache();
        const QString expected = folder == "run" ? run
            : folder == "data"                   ? data + QStringLiteral("/Tarvell")
                                                 : tmp + QChar('/') + mine;
        QCOMPARE(name, expected + QStringLiteral("/TfmTarvellMainForm"));
        if (folder.startsWith("tmp"))
            QCOMPARE(QFileInfo(expected).permissions() & QFileDevice::Permissions(0x0777), QFileDevice::Permissions(0x0700));
    }

    // Another user (nobody) plants a listener where a careless start would look: at the old fixed
    // name, in the start's temporary folder, or as the session's runtime folder, with a lock held
    // beside it. A plain start runs its own editor and hands the listener nothing, not even a
    // connection.
    void anotherUsersListenerGetsNothing_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("temporary folder") << "temporary";
        QTest::newRow("runtime folder") << "runtime";
        QTest::newRow("socket in the own folder") << "own";
    }
    void anotherUsersListenerGetsNothing()
    {
        QFETCH(QString, planted);
        if (getuid() != 0)
            QSKIP("only root can run a listener as another user");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv is missing");
        // A shared temporary folder as /tmp is: everyone writes, the sticky bit on.
        QTemporaryDir shared(QStringLiteral("/tmp/tarvell-shared-XXXXXX"));
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        const QString uid = QString::number(getuid());
        const QString mine = shared.filePath(QStringLiteral("tarvell-") + uid);
        QStringList plants { shared.filePath(QStringLiteral("TfmTarvellMainForm-") + uid) };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), shared.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (planted == "temporary") {
            plants << QStringLiteral("dir:") + mine << mine + QStringLiteral("/TfmTarvellMainForm")
                   << QStringLiteral("lock:") + mine + QStringLiteral("/TfmTarvellMainForm.lock");
        } else if (planted == "runtime") {
            const QString run = shared.filePath(QStringLiteral("run"));
            plants << QStringLiteral("dir:") + run << run + QStringLiteral("/TfmTarvellMainForm")
                   << QStringLiteral("lock:") + run + QStringLiteral("/TfmTarvellMainForm.lock");
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        } else {
            plants << shared.filePath(QStringLiteral("moved")) << QStringLiteral("lock:") + shared.filePath(QStringLiteral("moved.lock"));
        }
        QProcess listener;
        listener.start(setpriv, QStringList { "--reuid=nobody", "--regid=nogroup", "--clear-groups", QStringLiteral(TARVELL_LISTENER) } + plants);
        QVERIFY(listener.waitForStarted());
        QByteArray heard;
        QTRY_VERIFY_WITH_TIMEOUT((heard += listener.readAllStandardOutput()).contains("listening"), 10000);
        if (planted == "own") {
            // Only root could put another's socket into a 0700 folder; the start must still see
            // whose it is.
            QVERIFY(QDir().mkpath(mine));
            QVERIFY(::chmod(QFile::encodeName(mine).constData(), 0700) == 0);
            QVERIFY(QFile::rename(shared.filePath(QStringLiteral("moved")), mine + QStringLiteral("/TfmTarvellMainForm")));
            QVERIFY(QFile::rename(shared.filePath(QStringLiteral("moved.lock")), mine + QStringLiteral("/TfmTarvellMainForm.lock")));
        }
        QTemporaryDir poi;
        const QString file = poi.filePath(QStringLiteral("mine.asc"));
        QVERIFY(WriteFile(file, "4.89123, 52.37312, \"Museum\"\r\n"));
        QProcess start;
        start.setProcessEnvironment(env);
        start.setProcessChannelMode(QProcess::ForwardedChannels);
        start.start(QStringLiteral(TARVELL_EXE), { file });
        QVERIFY(start.waitForStarted());
        // Its own editor, answering where the test, with the start's environment, looks for it.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", shared.path().toLocal8Bit());
        qunsetenv("XDG_RUNTIME_DIR");
        if (env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
            qputenv("XDG_RUNTIME_DIR", env.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());
        const QString name = InstanceServerName();
        qputenv("TMPDIR", oldTmp);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        QVERIFY(!name.isEmpty());
        QVERIFY(!name.startsWith(shared.filePath(QStringLiteral("run"))));
        TInstanceClient client(name);
        QVERIFY(ConnectOnceUp(client));
        QCOMPARE(start.state(), QProcess::Running);
        QVERIFY(client.Send({ WM_EXITAPP, 0, {} }));
        QVERIFY(start.waitForFinished(20000));
        QCOMPARE(start.exitCode(), 0);
        listener.kill();
        listener.waitForFinished();
        heard += listener.readAllStandardOutput();
        QVERIFY2(!heard.contains("connected"), heard.constData());
    }

    // A running copy that says nothing (stopped): the second start gives up within its answer
    // time-out, says so in one line and ends with its own code; once the copy runs again it
    // serves as before.
    void silentCopyEndsTheSecondStart()
    {
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral(TARVELL_EXE), { "/tray" });
        QVERIFY(first.waitForStarted());
        TInstanceClient client;
        QVERIFY(ConnectOnceUp(client));
        QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);
        QProcess second;
        second.start(QStringLiteral(TARVELL_EXE), { "/tmp/x.ov2" });
        QVERIFY(second.waitForStarted());
        const bool ended = second.waitForFinished(60000);
        ::kill(pid_t(first.processId()), SIGCONT);
        QVERIFY(ended);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), int(ExitNoAnswer));
        QCOMPARE(QString::fromLocal8Bit(second.readAllStandardError()), QStringLiteral("The running Tarvell does not answer.\n"));
        QVERIFY(client.Send({ WM_EXITAPP, 0, {} }));
        QVERIFY(first.waitForFinished(10000));
    }

    // A copy that shows a box while it handles the forwarded path answers all the while: the
    // second start waits for the user, however long past the answer time-out.
    void copyAskingTheUserKeepsTheSecondStartWaiting()
    {
        TInstanceServer server;
        QVERIFY(server.Listen());
        std::vector<TInstanceMessage> messages;
        server.SetHandler([&](const TInstanceMessage& m) {
            if (m.Code == WM_COPYDATA_CODE)
                QTest::qWait(ForwardAnswerTimeoutMs + 3000); // a box's loop, for the user's time
            messages.push_back(m);
        });
        QCOMPARE(RunProgram({ "/home/u/a.ov2" }, QString(), 60000), 0);
        QCOMPARE(Describe(messages), QStringLiteral("74/0//home/u/a.ov2 2025/0/"));
    }

    // The start lock lets one start at a time look for a copy and listen.
    void startLockIsHeldByOneStartAtATime()
    {
        const QString name = InstanceServerName() + QStringLiteral("-locktest");
        TInstanceStartLock first(name);
        TInstanceStartLock second(name);
        QVERIFY(first.Acquire(100));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!second.Acquire(200));
        QVERIFY(clock.elapsed() >= 150);
        first.Release();
        QVERIFY(second.Acquire(100));
        QVERIFY(second.IsHeld());
        second.Release();
        QVERIFY(!second.IsHeld());
    }

    void staleSocketIsReplaced()
    {
        const QString name = InstanceServerName() + QStringLiteral("-stale");
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        TInstanceServer server;
        QVERIFY(server.Listen(name));
        TInstanceServer second;
        QVERIFY(!second.Listen(name)); // a live copy keeps its name
        server.Close();
        QVERIFY(!server.IsListening());
    }
};

TARVELL_QTEST_MAIN(TestSingleInstance)
#include "tst_uSingleInstance.moc"
