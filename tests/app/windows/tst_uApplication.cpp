// The editor's start and end as a user meets them: a start without a display, and the system's
// requests to end (signals) reaching the running program from another process.
#include "AppTestSupport.h"

#include "app/windows/uApplication.h"
#include "app/windows/uSingleInstance.h"
#include "core/uSettingsStore.h"
#include "support/QtWarningGuard.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestHome();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void missingDisplayCause_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("visible");
        QTest::newRow("nothing set") << QStringList {} << QStringList {} << true << false;
        QTest::newRow("X server") << QStringList { "DISPLAY=:0" } << QStringList {} << false << true;
        QTest::newRow("wayland session") << QStringList { "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0" }
                                         << QStringList {} << false << true;
        QTest::newRow("wayland asked, X there") << QStringList { "QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:1" }
                                                << QStringList {} << false << true;
        QTest::newRow("X asked, only wayland") << QStringList { "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0" }
                                               << QStringList {} << true << false;
        QTest::newRow("offscreen") << QStringList { "QT_QPA_PLATFORM=offscreen" } << QStringList {} << false << false;
        QTest::newRow("-platform wins") << QStringList { "QT_QPA_PLATFORM=offscreen" }
                                        << QStringList { "tarvell", "-platform", "xcb" } << true << false;
    }
    void missingDisplayCause()
    {
        QFETCH(QStringList, env);
        QFETCH(QStringList, args);
        QFETCH(bool, missing);
        QFETCH(bool, visible);
        QProcessEnvironment e;
        for (const QString& pair : env)
            e.insert(pair.section(QChar('='), 0, 0), pair.section(QChar('='), 1));
        QCOMPARE(!MissingDisplayCause(e, args).isEmpty(), missing);
        QCOMPARE(HasVisibleDisplay(e, args), visible);
    }

    // No display, or one that cannot be opened: one plain line naming the cause, a code of its
    // own, no crash report (neither on the output nor in the data folder).
    void startWithoutDisplayIsOneLine_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("line");
        QTest::newRow("no display set")
            << QString() << "Tarvell cannot start: there is no display (DISPLAY and WAYLAND_DISPLAY are not set).\n";
        QTest::newRow("display that is not there")
            << ":4711" << "Tarvell cannot start: the display \":4711\" cannot be opened.\n";
    }
    void startWithoutDisplayIsOneLine()
    {
        QFETCH(QString, display);
        QFETCH(QString, line);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE" })
            env.remove(QLatin1String(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("TMPDIR"), home.path());
        QProcess start;
        start.setProcessEnvironment(env);
        start.start(QStringLiteral(TARVELL_EXE), { QStringLiteral("x.ov2") });
        QVERIFY(start.waitForStarted());
        QVERIFY(start.waitForFinished(60000));
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QCOMPARE(start.exitCode(), int(ExitNoDisplay));
        QCOMPARE(QString::fromLocal8Bit(start.readAllStandardError()), line);
        QCOMPARE(start.readAllStandardOutput(), QByteArray());
        const QStringList written = FilesUnder(home.filePath(QStringLiteral("data")));
        QVERIFY2(written.filter(QStringLiteral(".txt")).isEmpty(), qPrintable(written.join(QChar(' '))));
    }

    // SIGTERM, SIGHUP or SIGINT from another process ends a program without changes as File, Exit
    // does: exit code 0 and the settings written (the opened file among the recent ones, the
    // window's state).
    void endSignalWritesTheSettingsAsExit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void endSignalWritesTheSettingsAsExit()
    {
        QFETCH(int, signal);
        const QString settingsFile = SettingsStoreFileName();
        QFile::remove(settingsFile);
        QTemporaryDir dir;
        const QString poi = dir.filePath(QStringLiteral("museum.asc"));
        QFile file(poi);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4.89123, 52.37312, \"Museum\"\r\n");
        file.close();
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TARVELL_EXE), { poi });
        QVERIFY(program.waitForStarted());
        // Once a message is handled, the loop runs and the signals are the program's; the file
        // is open once its forward is handled (the start timer then only shows it).
        TInstanceClient client;
        QVERIFY(ConnectOnceUp(client));
        QVERIFY(client.Send({ WM_COPYDATA_CODE, 0, poi.toUtf8() }));
        QVERIFY(::kill(pid_t(program.processId()), signal) == 0);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        TSettingsStore store(settingsFile);
        QCOMPARE(store.ReadString(QStringLiteral("MRU"), QStringLiteral("0"), QString()), poi + QChar('='));
        QVERIFY(!store.ReadString(QStringLiteral("Settings"), QStringLiteral("WindowStateMaximized"), QString()).isEmpty());
    }
};

TARVELL_QTEST_MAIN(TestApplication)
#include "tst_uApplication.moc"
