// The HTML map window with the real web engine on a real X server: run as root with the engine's
// sandbox on, the tab says how to allow the engine instead of the engine ending this process; a
// page process that dies leaves a message in the tab, and the next page shows again.
#include "plugins/PluginTestSupport.h"

#include "maps/fMapEmbedHtml.h"
#include "model/uModel.h"
#include "support/QtWarningGuard.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class TestWebMapProcess : public QObject {
    Q_OBJECT
private:
    TPluginFolder FFolder;
    TPluginList FList;
    TEntries FSource;

    TPluginHtmlEmbed* Plugin()
    {
        if (FList.Count() == 0) {
            FFolder.Copy(QStringLiteral("html"), QStringLiteral("Map.so"), TPluginKind::HtmlEmbed);
            LoadPlugins(FList, TPluginKind::HtmlEmbed, FFolder.Options(TPluginKind::HtmlEmbed));
        }
        return FList.Count() == 1 ? FList.ItemAs<TPluginHtmlEmbed>(0) : nullptr;
    }
    void Open(TfmMapEmbedHtml& map)
    {
        map.SetMapPlugin(Plugin());
        map.Entries().Clear();
        for (int i = 0; i < FSource.Count(); ++i)
            map.Entries().AddEntry(&FSource[i], false);
        map.CurrentIndex = 0;
        map.resize(640, 480);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
    }

private slots:
    void initTestCase()
    {
        for (int i = 0; i < 3; ++i)
            FSource.Add("POI " + std::to_string(i), "", 4.9 + i * 0.01, 52.37);
        QVERIFY(Plugin());
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("helper");
        QTest::addColumn<QString>("refusal"); // a part of the message; empty: no refusal
        const QString root = QStringLiteral("does not run as root");
        const QString helper = QStringLiteral("QtWebEngineProcess was not found");
        QTest::newRow("another user") << false << QByteArray() << QByteArray() << true << QString();
        QTest::newRow("root") << true << QByteArray() << QByteArray() << true << root;
        QTest::newRow("root, variable 1") << true << QByteArray("1") << QByteArray() << true << QString();
        QTest::newRow("root, variable 0") << true << QByteArray("0") << QByteArray() << true << root;
        QTest::newRow("root, switch in the flags")
            << true << QByteArray() << QByteArray("--disable-gpu --no-sandbox") << true << QString();
        QTest::newRow("root, another switch")
            << true << QByteArray() << QByteArray("--no-sandboxes") << true << root;
        QTest::newRow("no helper") << false << QByteArray() << QByteArray() << false << helper;
        QTest::newRow("no helper, root") << true << QByteArray("1") << QByteArray() << false << helper;
    }
    void refusals()
    {
        QFETCH(bool, root);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, flags);
        QFETCH(bool, helper);
        QFETCH(QString, refusal);
        const QString message = WebEngineRefusal(root, variable, flags, helper);
        if (refusal.isEmpty())
            QCOMPARE(message, QString());
        else
            QVERIFY2(message.contains(refusal), qPrintable(message));
        if (refusal.contains(QLatin1String("root")))
            QVERIFY(message.contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX=1")));
    }

    // Before any engine starts in this process: with the sandbox on, Chromium would end it.
    void asRootTheTabSaysHowToAllowTheEngine()
    {
        if (geteuid() != 0)
            QSKIP("needs root");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        TfmMapEmbedHtml map(FSource);
        Open(map);
        map.ShowEntries();
        QTest::qWait(500);
        QCOMPARE(map.findChild<QWebEngineView*>(), nullptr);
        auto* message = map.findChild<QPlainTextEdit*>(QStringLiteral("meWebEngineMessage"));
        QVERIFY(message && message->isVisible());
        QVERIFY(message->isReadOnly());
        QVERIFY(message->toPlainText().contains(QLatin1String("does not run as root")));
        QVERIFY(message->toPlainText().contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX=1")));
    }

    void aPageProcessThatDiesLeavesAMessage()
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        TfmMapEmbedHtml map(FSource);
        Open(map);
        auto* view = map.findChild<QWebEngineView*>();
        QVERIFY(view);
        auto* message = map.findChild<QPlainTextEdit*>(QStringLiteral("meWebEngineMessage"));
        QVERIFY(message);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        map.ShowEntries();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
        QCOMPARE(loaded.takeFirst().at(0).toBool(), true);
        const qint64 pid = view->page()->renderProcessPid();
        QVERIFY(pid > 0);
        QVERIFY(!message->isVisible());
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), 60000);
        QVERIFY(!view->isVisible());
        QVERIFY2(message->toPlainText().contains(QLatin1String("page process ended")), qPrintable(message->toPlainText()));
        // The next page starts a new process and shows again.
        map.CurrentIndex = 1;
        map.ShowEntries();
        QVERIFY(view->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
        QCOMPARE(loaded.takeFirst().at(0).toBool(), true);
        QVERIFY(view->page()->renderProcessPid() > 0);
        QVERIFY(view->page()->renderProcessPid() != pid);
    }
};

TARVELL_QTEST_MAIN(TestWebMapProcess)
#include "tst_webMapProcess.moc"
