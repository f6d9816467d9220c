// The update status window over a loopback server: its rows, icons and hints, the overwrite
// question answered in the real dialog, Cancel and Escape, auto close, the program started after
// an update and the routines that start a run; the add-site dialog and the catalogue refresh.
#include "AppTestSupport.h"

#include "app/windowbase/dMain.h"
#include "app/windows/fAddSite.h"
#include "app/windowbase/fConfirmDialog.h"
#include "app/windowbase/fProgress.h"
#include "app/windows/fStatus.h"
#include "app/windows/uSingleInstance.h"
#include "app/windows/uSiteXmlUpdater.h"
#include "core/uLocations.h"
#include "formats/uFormats.h"
#include "ui/PngImageComp.h"
#include "sites/SiteTestSupport.h"
#include "sites/uUpdateItems.h"
#include "support/HostileHttp.h"
#include "support/QtWarningGuard.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest>

#include <atomic>
#include <thread>

// The window's controls, for the checks.
class TfmStatusTestAccess {
public:
    static QTimer& Timer1(TfmStatus& f) { return f.FTimer1; }
    static int RowCount(const TfmStatus& f) { return int(f.FRows.size()); }
    static QLabel* Label(const TfmStatus& f, int row) { return f.FRows[size_t(row)].Label; }
    static QLabel* TargetLabel(const TfmStatus& f, int row) { return f.FRows[size_t(row)].TargetLabel; }
    static QLabel* StatusLabel(const TfmStatus& f, int row) { return f.FRows[size_t(row)].StatusLabel; }
    static TPngImageComp* Image(const TfmStatus& f, int row) { return f.FRows[size_t(row)].Image; }
    static QProgressBar* Bar(const TfmStatus& f, int row) { return f.FRows[size_t(row)].ProgressBar; }
    static QLabel* Total(const TfmStatus& f) { return f.FTotal; }
    static QProgressBar* Main(const TfmStatus& f) { return f.FMain; }
    static QPushButton* Close(const TfmStatus& f) { return f.FClose; }
    static QCheckBox* AutoClose(const TfmStatus& f) { return f.FAutoClose; }
};
using A = TfmStatusTestAccess;

namespace {

const char* const Museum = "; museum\r\n4.5, 51.5, \"Museum\"\r\n";

} // namespace

class TestStatusWindow : public QObject {
    Q_OBJECT
    QTemporaryDir Targets;
    std::unique_ptr<TLoopbackServer> Server;
    std::unique_ptr<TdmMain> Data;
    std::unique_ptr<TUpdateItems> Items;

    QString Site() const { return Server->Base() + QStringLiteral("/site.xml"); }
    QString Dead() const { return Server->Base() + QStringLiteral("/gone/site.xml"); }
    void Poi(QString& xml, const char* description, const char* url)
    {
        xml += QStringLiteral("<poi><description>%1</description><format>asc.genasc</format><url>%2</url>"
                              "<lastmodified>/lm</lastmodified></poi>")
                   .arg(QLatin1String(description), QLatin1String(url));
    }
    TUpdateItem& Add(const QString& site, const char* description)
    {
        auto item = std::make_unique<TUpdateItem>();
        item->Site = site;
        item->Description = QLatin1String(description);
        item->Target = QStringLiteral("FILE://") + Targets.path() + QChar('/') + QLatin1String(description)
            + QStringLiteral(".asc");
        item->FormatID = QStringLiteral("genasc");
        TUpdateItem& ref = *item;
        Items->Add(std::move(item));
        return ref;
    }
    // Runs the items in a window that stays open for the checks.
    // before runs once the window is shown, just ahead of the run.
    std::unique_ptr<TfmStatus> Run(bool silent = false, const std::function<void(TfmStatus&)>& before = {})
    {
        auto form = std::make_unique<TfmStatus>();
        form->SetSilent(silent);
        form->SetItems(*Items);
        form->show();
        A::Timer1(*form).stop();
        if (before)
            before(*form);
        form->Timer1Timer();
        return form;
    }
    static QString Status(const TfmStatus& f, int row) { return A::StatusLabel(f, row)->text(); }
    static QStringList Statuses(const TfmStatus& f)
    {
        QStringList all;
        for (int i = 0; i < A::RowCount(f); ++i)
            all << Status(f, i);
        return all;
    }
    // The picture a row shows, as the status picture index it is.
    bool ShowsIcon(const TfmStatus& f, int row, int index) const
    {
        const TPngImageComp* image = A::Image(f, row);
        return image->PngImageCollection() == &Data->PngImageCollection1 && image->ImageIndex() == index
            && !image->CurrentImage().isNull();
    }
    // The ways of cancelling a dialog: its Cancel button, Escape, and closing the window.
    enum class TCancelBy { Button, Escape, Close };
    static void CancelWays()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel button") << int(TCancelBy::Button);
        QTest::newRow("Escape") << int(TCancelBy::Escape);
        QTest::newRow("window closed") << int(TCancelBy::Close);
    }
    static void CancelDialog(QDialog& dialog, QPushButton* cancel, int way)
    {
        if (way == int(TCancelBy::Escape))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (way == int(TCancelBy::Close))
            dialog.close();
        else
            cancel->click();
    }
    // What a tool tip reads on the screen.
    static QString Shown(const QString& toolTip)
    {
        QTextDocument document;
        if (Qt::mightBeRichText(toolTip))
            document.setHtml(toolTip);
        else
            document.setPlainText(toolTip);
        return document.toPlainText();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", (TestHome().path() + QStringLiteral("/cache")).toLocal8Bit());
        ResetDataDirCache();
        RegisterAllFormats();
        Data = std::make_unique<TdmMain>();
        Server = std::make_unique<TLoopbackServer>();
        QString xml = QStringLiteral("<pois>");
        Poi(xml, "Fuel", "/fuel.asc");
        Poi(xml, "Museum", "/museum.asc");
        Poi(xml, "Broken", "/missing.asc");
        Poi(xml, "<b>Bold</b>", "/fuel.asc");
        Poi(xml, "Slow", "/slow/fuel.asc");
        Server->Set("/site.xml", TAnswer().WithBody((xml + QStringLiteral("</pois>")).toStdString()));
        Server->Set("/fuel.asc", TAnswer().WithBody(Museum));
        Server->Set("/slow/fuel.asc", TAnswer().WithStall(true));
        Server->Set("/museum.asc", TAnswer().WithBody(Museum));
        Server->Set("/lm", TAnswer().WithBody("20240101 120000"));
    }
    void init()
    {
        Items = TUpdateItems::CreateView();
        GetSettings().StatusAutoClose = false;
        GetSettings().AlwaysOverwrite = false;
        GetSettings().AutoUpdateApplicationEnabled = false;
    }
    void cleanup() { Items.reset(); }

    void rowsShowTheItemsWithASiteRowAhead()
    {
        const QString secret = QStringLiteral("http://user:secret@127.0.0.1:%1/gone/site.xml").arg(Server->Port);
        Add(Site(), "Fuel");
        Add(secret, "Museum");
        Add(Site(), "<b>Bold</b>");
        TfmStatus f;
        f.SetItems(*Items);
        QCOMPARE(A::RowCount(f), 5);
        QStringList labels;
        for (int i = 0; i < A::RowCount(f); ++i)
            labels << A::Label(f, i)->text();
        QCOMPARE(labels, (QStringList { Site(), "Fuel", Dead(), "Museum", "<b>Bold</b>" }));
        QVERIFY(!A::TargetLabel(f, 0));
        QCOMPARE(
            A::TargetLabel(f, 1)->text(), QStringLiteral("Target: ") + Targets.path() + QStringLiteral("/Fuel.asc"));
        // Site texts are never read as rich text.
        QCOMPARE(A::Label(f, 4)->textFormat(), Qt::PlainText);
        QCOMPARE(Status(f, 0), QStringLiteral("Status: Waiting to be processed..."));
        QVERIFY(ShowsIcon(f, 3, StatusImageIndex(TRowState::Waiting)));
        // Waiting, working, done and failed each have a picture of their own.
        const std::vector<TRowState> states { TRowState::Waiting, TRowState::Working, TRowState::Done,
            TRowState::Failed };
        for (size_t i = 0; i < states.size(); ++i)
            for (size_t j = i + 1; j < states.size(); ++j)
                QVERIFY(Data->PngImageCollection1.Image(StatusImageIndex(states[i]))
                    != Data->PngImageCollection1.Image(StatusImageIndex(states[j])));
        QCOMPARE(StatusImageIndex(TRowState::Cancelled), StatusImageIndex(TRowState::Waiting));
    }

    // A 300-character description is cut to the row's room: no row widens, every icon stays in
    // view, and the hint carries the whole text.
    void aLongDescriptionIsElided()
    {
        const QByteArray description = QByteArray(300, 'x');
        Add(Site(), "Fuel");
        Add(Site(), description.constData());
        TfmStatus f;
        f.resize(480, 360);
        f.SetItems(*Items);
        f.show();
        A::Timer1(f).stop();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QScrollArea* box = f.findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
        QVERIFY(box);
        QVERIFY(!box->horizontalScrollBar()->isVisible());
        for (int row = 0; row < A::RowCount(f); ++row) {
            QWidget* image = A::Image(f, row);
            const QPoint left = image->mapTo(box->viewport(), QPoint(0, 0));
            QVERIFY(left.x() >= 0 && left.x() + image->width() <= box->viewport()->width());
            QVERIFY(A::Label(f, row)->width() <= box->viewport()->width());
        }
        QCOMPARE(A::Label(f, 2)->text(), QString::fromLatin1(description));
        QVERIFY(A::Label(f, 2)->toolTip().contains(QString::fromLatin1(description)));
    }

    void outcomesIconsHintsAndSummary()
    {
        TScriptedPrompt prompt;
        Add(Site(), "Museum");
        Run(true);
        Add(Site(), "Fuel");
        Add(Site(), "Broken");
        QFile::remove(CacheFileName(Site(), QStringLiteral("Fuel"), QStringLiteral("genasc"), QStringLiteral(".asc")));
        const auto f = Run(true);
        QCOMPARE(Statuses(*f).mid(0, 3),
            (QStringList { "Status: Checked site xml file...", "Status: Already up to date", "Status: Updated" }));
        const TUpdateRow& failed = f->Run().Row(3);
        QCOMPARE(Status(*f, 3), failed.StatusText);
        // The hint reads as the failure's text: quotes as they are, each line break kept.
        QVERIFY(failed.Hint.contains(QStringLiteral("\r\r")));
        QString lines = failed.Hint;
        lines.replace(QRegularExpression(QStringLiteral("\r+")), QStringLiteral("\n"));
        QCOMPARE(Shown(A::StatusLabel(*f, 3)->toolTip()), lines);
        QVERIFY(!A::StatusLabel(*f, 3)->toolTip().contains(QStringLiteral("&amp;")));
        QVERIFY(A::StatusLabel(*f, 1)->toolTip().isEmpty());
        const std::vector<int> icons { 5, 5, 5, 6 };
        for (int i = 0; i < A::RowCount(*f); ++i)
            QVERIFY2(ShowsIcon(*f, i, icons[size_t(i)]), qPrintable(QString::number(i)));
        QCOMPARE(A::Total(*f)->text(), QStringLiteral("Progress: Finished, 1 updated, 1 already up-to-date, 1 failed"));
        QCOMPARE(A::Main(*f)->value(), 100);
        QCOMPARE(A::Bar(*f, 2)->value(), 100);
        QCOMPARE(A::Close(*f)->text(), QStringLiteral("Close"));
        QVERIFY(prompt.CheckCaptions.isEmpty()); // silent: no question
    }

    // Each row's picture, 52 pixels wide and centred, goes from waiting to working, then to done
    // or failed, while the run goes on.
    void iconsFollowTheRun()
    {
        Add(Site(), "Museum");
        Add(Site(), "Broken");
        // Fetched afresh, so the item row works while its download reports.
        QFile::remove(CacheFileName(Site(), QStringLiteral("Museum"), QStringLiteral("genasc"), QStringLiteral(".asc")));
        std::vector<std::vector<int>> seen;
        TfmStatus* form = nullptr;
        auto record = [&] {
            for (int i = 0; form && i < A::RowCount(*form); ++i) {
                const int index = A::Image(*form, i)->ImageIndex();
                if (seen[size_t(i)].empty() || seen[size_t(i)].back() != index)
                    seen[size_t(i)].push_back(index);
            }
        };
        QTimer poll;
        connect(&poll, &QTimer::timeout, record);
        const auto f = Run(true, [&](TfmStatus& shown) {
            form = &shown;
            seen.resize(size_t(A::RowCount(shown)));
            record();
            poll.start(0);
        });
        poll.stop();
        record();
        QCOMPARE(seen.size(), size_t(3));
        QCOMPARE(seen[0], (std::vector<int> { 3, 4, 5 }));
        QCOMPARE(seen[1], (std::vector<int> { 3, 4, 5 }));
        QCOMPARE(seen[2], (std::vector<int> { 3, 4, 6 }));
        const TPngImageComp* image = A::Image(*f, 1);
        QCOMPARE(image->width(), 52);
        QCOMPARE(image->Layout(), TLayoutMode::lmCenter);
    }

    // A manual run answered Cancel at the first overwrite question, in the real dialog, by its
    // button, by Escape and by closing it: nothing more is asked of the server, the later rows and
    // the summary read cancelled.
    void cancelAtTheFirstOverwriteQuestion_data() { CancelWays(); }
    void cancelAtTheFirstOverwriteQuestion()
    {
        QFETCH(int, way);
        Add(Site(), "Museum");
        Add(Site(), "Fuel");
        Add(Site(), "<b>Bold</b>");
        Run(true);
        size_t requestsAtQuestion = 0;
        int questions = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfmConfirmDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++questions;
            requestsAtQuestion = Server->Log().size();
            CancelDialog(*dialog, dialog->findChild<QPushButton*>(QStringLiteral("buCancel")), way);
        });
        poll.start(10);
        const auto f = Run();
        poll.stop();
        QCOMPARE(questions, 1);
        QCOMPARE(Server->Log().size(), requestsAtQuestion);
        QCOMPARE(Statuses(*f).mid(1),
            (QStringList { "Status: Already up to date", "Status: Cancelled", "Status: Cancelled" }));
        QVERIFY(ShowsIcon(*f, 3, StatusImageIndex(TRowState::Cancelled)));
        QCOMPARE(
            A::Total(*f)->text(), QStringLiteral("Progress: Cancelled, 0 updated, 1 already up-to-date, 2 skipped"));
        QCOMPARE(A::Close(*f)->text(), QStringLiteral("Close"));
    }

    // The button, Escape and a close during a run all cancel it; the window stays until Close.
    void cancelDuringARun_data() { CancelWays(); }
    void cancelDuringARun()
    {
        QFETCH(int, way);
        TScriptedPrompt prompt;
        Add(Site(), "Slow");
        Add(Site(), "Museum");
        QTimer poll;
        const auto f = Run(false, [&](TfmStatus& form) {
            connect(&poll, &QTimer::timeout, &form, [&form, way] {
                if (Status(form, 1) == QStringLiteral("Status: Downloading..."))
                    CancelDialog(form, A::Close(form), way);
            });
            poll.start(10);
        });
        poll.stop();
        QCOMPARE(Statuses(*f).mid(1), (QStringList { "Status: Cancelled", "Status: Cancelled" }));
        QCOMPARE(A::Total(*f)->text(), QStringLiteral("Progress: Cancelled, 0 updated, 2 skipped"));
        QVERIFY(prompt.Boxes.empty());
        QVERIFY(f->isVisible());
        A::Close(*f)->click();
        QVERIFY(!f->isVisible());
    }

    void autoCloseOnlyWithoutFailures()
    {
        TScriptedPrompt prompt;
        prompt.ConfirmAnswers = { 3, 3, 3 };
        GetSettings().StatusAutoClose = true;
        Add(Site(), "Museum");
        {
            const auto f = Run(true);
            QVERIFY(A::AutoClose(*f)->isChecked());
            QVERIFY(!f->isVisible());
        }
        Add(Site(), "Broken");
        const auto f = Run(true);
        QVERIFY(f->isVisible());
        QCOMPARE(A::Close(*f)->text(), QStringLiteral("Close"));
        A::AutoClose(*f)->click();
        QVERIFY(!GetSettings().StatusAutoClose);
        A::Close(*f)->click();
        QVERIFY(!f->isVisible());
    }

    // One updated, one up-to-date and one failed item; the picture is kept on a real X server.
    void statusPicture()
    {
        TScriptedPrompt prompt;
        prompt.ConfirmAnswers = { 3, 3 };
        Add(Site(), "Museum");
        QDir(CacheFolder(Site())).removeRecursively();
        Run(true);
        Items = TUpdateItems::CreateView();
        Add(Site(), "Museum");
        Add(Site(), "Fuel");
        QFile::remove(CacheFileName(Site(), QStringLiteral("Fuel"), QStringLiteral("genasc"), QStringLiteral(".asc")));
        Add(Site(), "Broken");
        const auto f = Run(true);
        f->resize(520, 480);
        QCOMPARE(A::Total(*f)->text(), QStringLiteral("Progress: Finished, 1 updated, 1 already up-to-date, 1 failed"));
        QTest::qWait(200);
        const QPixmap shot = f->grab();
        QVERIFY(!shot.isNull());
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QDir().mkpath(QStringLiteral(TARVELL_ARTIFACTS));
            QVERIFY(shot.save(QStringLiteral(TARVELL_ARTIFACTS "/update-status.png")));
        }
    }

    void addSiteValidation()
    {
        const QString folder = Targets.path();
        QFile file(folder + QStringLiteral("/site.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<pois/>");
        file.close();
        const std::vector<std::pair<QString, QString>> cases = {
            { "https://pois.example/site.xml",
                "Invalid location specified, the xml location must be prefixed with http:// for internet locations or "
                "file:// for local files" },
            { "ftp://x/site.xml", "" },
            { "FILE://" + folder + "/nothing.xml", "File " + folder + "/nothing.xml not found" },
            { "file://" + folder, "File " + folder + " not found" },
            { "file://" + folder + "/site.xml", QString() },
            { "http://ab", "Invalid url ab" },
            { "HTTP://abc", QString() },
        };
        for (const auto& [location, expected] : cases) {
            QString message;
            try {
                TfmAddSite::CheckLocation(location);
            } catch (const EUserError& e) {
                message = e.Message();
            }
            if (expected.isEmpty() && !expected.isNull())
                QVERIFY2(message.startsWith(QStringLiteral("Invalid location")), qPrintable(location));
            else
                QCOMPARE(message, expected);
        }
        // The dialog stays open with the message; a good location closes it.
        TScriptedPrompt prompt;
        TfmAddSite form;
        form.show();
        form.SetLocation(QStringLiteral("http://a"));
        form.Button1()->click();
        QVERIFY(form.isVisible());
        QCOMPARE(prompt.Boxes.size(), size_t(1));
        QVERIFY(prompt.Boxes[0].Text.startsWith(QStringLiteral("Invalid url a")));
        form.SetLocation(QStringLiteral("HTTP://pois.example/site.xml"));
        form.Button1()->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void siteXmlUpdater()
    {
        // Forced: straight from the server into the local copy.
        TSiteXmlUpdater updater;
        updater.Force = true;
        updater.Update(Site());
        QVERIFY(updater.ErrorText.isEmpty());
        QVERIFY(!QDir(GetDataDir()).entryList({ QStringLiteral("*.xml") }, QDir::Files).isEmpty());
        // A failure names the address without its credentials.
        const QString secret = QStringLiteral("http://user:secret@127.0.0.1:%1/gone/site.xml").arg(Server->Port);
        QString message;
        try {
            updater.Update(secret);
        } catch (const EUserError& e) {
            message = e.Message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("Cannot download \"") + Dead()
                     + QStringLiteral("\" because the following error: \r\rUnable to download")),
            qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("secret")), qPrintable(message));
        QVERIFY(!updater.ErrorText.isEmpty());

        // Cancel while the fetch runs.
        Server->Set("/slow/site.xml", TAnswer().WithStall(true));
        QTimer poll;
        connect(&poll, &QTimer::timeout, [] {
            if (auto* progress = qobject_cast<TfmProgress*>(QApplication::activeModalWidget()))
                progress->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        poll.start(20);
        message.clear();
        try {
            updater.Update(Server->Base() + QStringLiteral("/slow/site.xml"));
        } catch (const EUserError& e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Download cancelled by user"));
    }

    // Escape on the progress dialog of a catalogue refresh, before its fetch starts and while it
    // runs, cancels it: the refresh says so instead of ending silently, and a fetch not yet
    // started never reaches the site.
    void siteXmlUpdaterEscape_data()
    {
        QTest::addColumn<bool>("beforeTheFetch");
        QTest::newRow("before the fetch") << true;
        QTest::newRow("during the fetch") << false;
    }
    void siteXmlUpdaterEscape()
    {
        QFETCH(bool, beforeTheFetch);
        const std::string path = beforeTheFetch ? "/escape-early/site.xml" : "/escape-late/site.xml";
        Server->Set(path, TAnswer().WithStall(true));
        TSiteXmlUpdater updater;
        updater.Force = true;
        bool pressed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* progress = qobject_cast<TfmProgress*>(QApplication::activeModalWidget());
            if (!progress || pressed || (!beforeTheFetch && Server->Count(path) == 0))
                return;
            pressed = true;
            QTest::keyClick(progress, Qt::Key_Escape);
        });
        poll.start(10);
        QString message;
        QElapsedTimer clock;
        clock.start();
        try {
            updater.Update(Server->Base() + QString::fromStdString(path));
        } catch (const EUserError& e) {
            message = e.Message();
        }
        poll.stop();
        QVERIFY(pressed);
        QCOMPARE(message, QStringLiteral("Download cancelled by user"));
        QCOMPARE(Server->Count(path), beforeTheFetch ? 0 : 1);
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

    // A second start hands its "/update" over while the run waits for a site that does not
    // answer: the request lets events through, so the handshake is answered long before the site
    // would end the request; then Cancel ends the run at once.
    void aSecondStartIsAnsweredWhileARequestWaits()
    {
        TScriptedPrompt prompt;
        THostileHttp silent;
        const std::string path = "/handshake/site.xml";
        QString xml = QStringLiteral("<pois>");
        xml += QStringLiteral("<poi><description>Waits</description><format>asc.genasc</format><url>/museum.asc</url>"
                              "<lastmodified>%1</lastmodified></poi></pois>")
                   .arg(silent.Url("/silent"));
        Server->Set(path, TAnswer().WithBody(xml.toStdString()));
        Add(Server->Base() + QString::fromStdString(path), "Waits");
        TInstanceServer instances;
        const QString name = InstanceServerName() + QStringLiteral("-status-test");
        QVERIFY(instances.Listen(name));
        std::vector<int> received;
        instances.SetHandler([&received](const TInstanceMessage& m) { received.push_back(m.Code); });
        std::atomic<bool> answered = false;
        std::atomic<qint64> handshakeMs = -1;
        std::thread second;
        QElapsedTimer waiting;
        QTimer poll;
        const auto f = Run(false, [&](TfmStatus& form) {
            connect(&poll, &QTimer::timeout, &form, [&] {
                if (silent.Waiting == 0)
                    return;
                if (!waiting.isValid()) {
                    waiting.start();
                    second = std::thread([&] {
                        QElapsedTimer clock;
                        clock.start();
                        TInstanceClient client(name);
                        answered = client.Connect(2000) && client.Send({ WM_AUTOUPDATE, 0, {} });
                        handshakeMs = clock.elapsed();
                    });
                }
                if (handshakeMs >= 0 || waiting.elapsed() > 5000)
                    QTest::mouseClick(A::Close(form), Qt::LeftButton);
            });
            poll.start(10);
        });
        poll.stop();
        if (second.joinable())
            second.join();
        QVERIFY(answered);
        QVERIFY2(handshakeMs < 3000, qPrintable(QString::number(handshakeMs)));
        QCOMPARE(received, std::vector<int> { WM_AUTOUPDATE });
        QCOMPARE(Status(*f, 1), QStringLiteral("Status: Cancelled"));
        QVERIFY(A::Total(*f)->text().startsWith(QStringLiteral("Progress: Cancelled")));
        QVERIFY(prompt.Boxes.empty());
    }

    // "/update /silent /PROF:A /PROF:B /PROF:a": the items of A and B, each once, silently.
    void namedProfilesRunOnceEachAndSilently()
    {
        TScriptedPrompt prompt;
        prompt.ConfirmAnswers = { 3, 3, 3 };
        ClearAutoUpdateProfiles();
        LoadAutoUpdateProfiles();
        const auto item = [this](const char* description) {
            auto it = std::make_unique<TUpdateItem>();
            it->Site = Site();
            it->Description = QLatin1String(description);
            it->Target = QStringLiteral("FILE://") + Targets.path() + QStringLiteral("/named-") + it->Description
                + QStringLiteral(".asc");
            it->FormatID = QStringLiteral("genasc");
            return it;
        };
        AddAutoUpdateProfile(QStringLiteral("A")).Add(item("Museum"));
        AddAutoUpdateProfile(QStringLiteral("B")).Add(item("Broken"));
        AddAutoUpdateProfile(QStringLiteral("C")).Add(item("Fuel"));
        QStringList seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* status = qobject_cast<TfmStatus*>(QApplication::activeModalWidget());
            if (!status || status->Run().Running() || A::Close(*status)->text() != QStringLiteral("Close"))
                return;
            for (int i = 0; i < A::RowCount(*status); ++i)
                seen << A::Label(*status, i)->text();
            seen << (status->Silent() ? "silent" : "asking");
            A::Close(*status)->click();
        });
        poll.start(20);
        RunAutoUpdateProfiles(nullptr, { "A", "B", "a" }, true, true);
        QCOMPARE(seen, (QStringList { Site(), "Museum", "Broken", "silent" }));
        QVERIFY(prompt.CheckCaptions.isEmpty());
        // The update timer's run of all profiles carries its own silent flag.
        seen.clear();
        RunAutoUpdateAll(nullptr, true, true);
        QCOMPARE(seen, (QStringList { Site(), "Museum", "Broken", "Fuel", "silent" }));
        QVERIFY(prompt.CheckCaptions.isEmpty());
        ClearAutoUpdateProfiles();
    }

    // A run asked for from the events a run lets through (the update timer, a forwarded request)
    // returns at once; the run under way goes on.
    void aRunAskedForDuringARunIsRefused()
    {
        Add(Site(), "Museum");
        QDir(CacheFolder(Site())).removeRecursively();
        const size_t requests = Server->Log().size();
        bool refused = false;
        int windows = 0;
        // Should a second window open after all, it is counted and closed.
        QTimer guard;
        connect(&guard, &QTimer::timeout, [&] {
            if (auto* second = qobject_cast<TfmStatus*>(QApplication::activeModalWidget())) {
                ++windows;
                A::Close(*second)->click();
            }
        });
        guard.start(50);
        const auto f = Run(true, [&](TfmStatus& form) {
            QMetaObject::invokeMethod(
                &form,
                [&] {
                    const bool running = TUpdateRun::AnyRunning();
                    RunAutoUpdate(nullptr, false, *Items, true);
                    refused = running && windows == 0;
                },
                Qt::QueuedConnection);
        });
        QVERIFY(refused);
        QCOMPARE(Statuses(*f).mid(1), QStringList { "Status: Updated" });
        QCOMPARE(Server->Log().size() - requests, size_t(3)); // site, last-modified, file
    }

    void programAfterAnUpdate()
    {
        TScriptedPrompt prompt;
        const QString marker = Targets.path() + QStringLiteral("/marker");
        const QString script = Targets.path() + QStringLiteral("/after.sh");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$1\" > \"$2\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
        TSettings& settings = GetSettings();
        settings.AutoUpdateApplicationEnabled = true;
        settings.AutoUpdateApplication = script;
        settings.AutoUpdateAppParams = QStringLiteral("done \"%1\"").arg(marker);
        Add(Site(), "Museum");
        QFile::remove(Targets.path() + QStringLiteral("/Museum.asc"));
        // A fresh cache entry makes the run an update.
        QDir(CacheFolder(Site())).removeRecursively();
        Run(true);
        QTRY_VERIFY(QFile::exists(marker));
        QVERIFY(prompt.Boxes.empty());

        // A file that is no program takes no parameters.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QDir(CacheFolder(Site())).removeRecursively();
        Run(true);
        QCOMPARE(prompt.Boxes.size(), size_t(1));
        QVERIFY(prompt.Boxes[0].Text.startsWith(QStringLiteral(
            "Cannot execute the AutoUpdate application that is specified in the AutoUpdate manager settings:\r")));
        settings.AutoUpdateApplicationEnabled = false;
    }
};

TARVELL_QTEST_MAIN(TestStatusWindow)
#include "tst_fStatus.moc"
