// The update status window over a loopback server: its rows, icons and hints, a run of many rows, the overwrite
// question answered in the real dialog, Cancel and Escape, auto close, the program started after
// an update and the routines that start a run; the add-site dialog and the catalogue refresh.
#include "AppTestSupport.h"

#include "app/windowbase/dMain.h"
#include "app/windows/fAddSite.h"
#include "app/windowbase/fConfirmDialog.h"
#include "app/windowbase/fProgress.h"
#include "app/windows/fStatus.h"
#include "app/logic/uChildDocument.h"
#include "app/windows/uSingleInstance.h"
#include "app/windows/uSiteXmlUpdater.h"
#include "core/uLocations.h"
#include "core/uOptionSource.h"
#include "core/uStream.h"
#include "formats/uFormats.h"
#include "ui/PngImageList.h"
#include "sites/SiteTestSupport.h"
#include "sites/uUpdateItems.h"
#include "support/HostileHttp.h"
#include "support/QtWarningGuard.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <thread>

// The window's controls and what its rows show, for the checks.
class TfmStatusTestAccess {
public:
    static QTimer& Timer1(TfmStatus& f) { return f.FTimer1; }
    static QTreeView* View(const TfmStatus& f) { return f.FScrollBox; }
    static QModelIndex Index(const TfmStatus& f, int row) { return f.FScrollBox->model()->index(row, 0); }
    static int RowCount(const TfmStatus& f) { return f.FScrollBox->model()->rowCount(); }
    static QString Caption(const TfmStatus& f, int row) { return Index(f, row).data().toString(); }
    static QString Target(const TfmStatus& f, int row)
    {
        return Index(f, row).data(TStatusRowsModel::TargetRole).toString();
    }
    static QString Status(const TfmStatus& f, int row)
    {
        return Index(f, row).data(TStatusRowsModel::StatusRole).toString();
    }
    static int Percent(const TfmStatus& f, int row) { return Index(f, row).data(TStatusRowsModel::PercentRole).toInt(); }
    static QImage Icon(const TfmStatus& f, int row) { return Index(f, row).data(Qt::DecorationRole).value<QImage>(); }
    // Where the row's parts are painted, in the view's viewport.
    static TStatusRowDelegate::TLayout Layout(const TfmStatus& f, int row)
    {
        return TStatusRowDelegate::Layout(f.FScrollBox->visualRect(Index(f, row)), f.FScrollBox->fontMetrics());
    }
    // The tool tip the user gets resting the mouse on the point of the viewport; empty when none shows.
    static QString ToolTipAt(const TfmStatus& f, const QPoint& point)
    {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
            return QStringLiteral("(an earlier tool tip stays)");
        QWidget* viewport = f.FScrollBox->viewport();
        QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // The row is scrolled into sight first, as the user would with the wheel.
    static QString ToolTipOver(const TfmStatus& f, int row, QRect TStatusRowDelegate::TLayout::*part)
    {
        f.FScrollBox->scrollTo(Index(f, row));
        return ToolTipAt(f, (Layout(f, row).*part).center());
    }
    // The row's picture, texts and bar are all in the viewport (the view may leave the row's
    // bottom edge a pixel out of it).
    static bool InSight(const TfmStatus& f, int row)
    {
        const TStatusRowDelegate::TLayout l = Layout(f, row);
        return f.FScrollBox->viewport()->rect().contains(l.Icon.united(l.Bar));
    }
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
    static QString Status(const TfmStatus& f, int row) { return A::Status(f, row); }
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
        const QImage icon = A::Icon(f, row);
        return !icon.isNull() && icon == Data->PngImageCollection1.Image(index);
    }
    // The status picture index of the row's picture; -1 for none of them.
    int IconIndex(const TfmStatus& f, int row) const
    {
        for (int index = 3; index <= 6; ++index)
            if (ShowsIcon(f, row, index))
                return index;
        return -1;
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
        QAbstractItemModelTester tester(
            A::View(f)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.SetItems(*Items);
        f.show();
        A::Timer1(f).stop();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(A::RowCount(f), 5);
        QStringList labels;
        for (int i = 0; i < A::RowCount(f); ++i)
            labels << A::Caption(f, i);
        QCOMPARE(labels, (QStringList { Site(), "Fuel", Dead(), "Museum", "<b>Bold</b>" }));
        QVERIFY(A::Target(f, 0).isEmpty());
        QVERIFY(A::ToolTipOver(f, 0, &TStatusRowDelegate::TLayout::Target).isEmpty());
        QCOMPARE(A::Target(f, 1), QStringLiteral("Target: ") + Targets.path() + QStringLiteral("/Fuel.asc"));
        // Site texts are never read as rich text, neither in the row nor in its tool tip.
        QCOMPARE(TStatusRowDelegate::ShownLine(A::Caption(f, 4), A::View(f)->fontMetrics(), 10000),
            QStringLiteral("<b>Bold</b>"));
        QCOMPARE(Shown(A::ToolTipOver(f, 4, &TStatusRowDelegate::TLayout::Caption)), QStringLiteral("<b>Bold</b>"));
        QCOMPARE(Shown(A::ToolTipOver(f, 1, &TStatusRowDelegate::TLayout::Target)), A::Target(f, 1));
        // A waiting row has no status tip.
        QVERIFY(A::ToolTipOver(f, 1, &TStatusRowDelegate::TLayout::Status).isEmpty());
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
        const QTreeView* box = f.findChild<QTreeView*>(QStringLiteral("ScrollBox1"));
        QVERIFY(box);
        QVERIFY(!box->horizontalScrollBar()->isVisible());
        const int width = box->viewport()->width();
        for (int row = 0; row < A::RowCount(f); ++row) {
            const TStatusRowDelegate::TLayout layout = A::Layout(f, row);
            QVERIFY(layout.Icon.left() >= 0 && layout.Icon.right() < width);
            QVERIFY(layout.Caption.right() < width && layout.Target.right() < width);
        }
        QCOMPARE(A::Caption(f, 2), QString::fromLatin1(description));
        const QRect caption = A::Layout(f, 2).Caption;
        const QString shown = TStatusRowDelegate::ShownLine(A::Caption(f, 2), box->fontMetrics(), caption.width());
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < description.size(), qPrintable(shown));
        QVERIFY(box->fontMetrics().horizontalAdvance(shown) <= caption.width());
        QCOMPARE(Shown(A::ToolTipOver(f, 2, &TStatusRowDelegate::TLayout::Caption)), QString::fromLatin1(description));
        // A wider window shows more of it.
        f.resize(900, 360);
        QTRY_VERIFY(A::Layout(f, 2).Caption.width() > caption.width());
    }

    void outcomesIconsHintsAndSummary()
    {
        TScriptedPrompt prompt;
        Add(Site(), "Museum");
        Run(true);
        Add(Site(), "Fuel");
        Add(Site(), "Broken");
        QFile::remove(CacheFileName(Site(), QStringLiteral("Fuel"), QStringLiteral("genasc"), QStringLiteral(".asc")));
        std::unique_ptr<QAbstractItemModelTester> tester;
        const auto f = Run(true, [&](TfmStatus& form) {
            tester = std::make_unique<QAbstractItemModelTester>(
                A::View(form)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        });
        QCOMPARE(Statuses(*f).mid(0, 3),
            (QStringList { "Status: Checked site xml file...", "Status: Already up to date", "Status: Updated" }));
        const TUpdateRow& failed = f->Run().Row(3);
        QCOMPARE(Status(*f, 3), failed.StatusText);
        // The hint reads as the failure's text: quotes as they are, each line break kept.
        QVERIFY(failed.Hint.contains(QStringLiteral("\r\r")));
        QString lines = failed.Hint;
        lines.replace(QRegularExpression(QStringLiteral("\r+")), QStringLiteral("\n"));
        const QString tip = A::ToolTipOver(*f, 3, &TStatusRowDelegate::TLayout::Status);
        QCOMPARE(Shown(tip), lines);
        QVERIFY(!tip.contains(QStringLiteral("&amp;")));
        QVERIFY(A::ToolTipOver(*f, 1, &TStatusRowDelegate::TLayout::Status).isEmpty());
        // Processed rows are painted in the button colour, beside their pictures.
        const QImage shot = A::View(*f)->viewport()->grab().toImage();
        const QColor processed = A::View(*f)->palette().color(QPalette::Button);
        for (int i = 0; i < A::RowCount(*f); ++i)
            if (A::InSight(*f, i)) {
                const QRect icon = A::Layout(*f, i).Icon;
                QCOMPARE(shot.pixelColor(icon.topLeft() + QPoint(1, 1)).rgb(), processed.rgb());
            }
        const std::vector<int> icons { 5, 5, 5, 6 };
        for (int i = 0; i < A::RowCount(*f); ++i)
            QVERIFY2(ShowsIcon(*f, i, icons[size_t(i)]), qPrintable(QString::number(i)));
        QCOMPARE(A::Total(*f)->text(), QStringLiteral("Progress: Finished, 1 updated, 1 already up-to-date, 1 failed"));
        QCOMPARE(A::Main(*f)->value(), 100);
        QCOMPARE(A::Percent(*f, 2), 100);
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
                const int index = IconIndex(*form, i);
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
        const QRect icon = A::Layout(*f, 1).Icon;
        QCOMPARE(icon.width(), 52);
        // Centred: as much room left of the picture as right of it.
        const QImage shot = A::View(*f)->viewport()->grab().toImage();
        const QRgb background = shot.pixel(icon.topLeft());
        int first = icon.right(), last = icon.left();
        for (int x = icon.left(); x <= icon.right(); ++x)
            for (int y = icon.top(); y <= icon.bottom(); ++y)
                if (shot.pixel(x, y) != background) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        QVERIFY(first < last);
        QVERIFY2(std::abs((first - icon.left()) - (icon.right() - last)) <= 1,
            qPrintable(QStringLiteral("%1..%2 in %3..%4").arg(first).arg(last).arg(icon.left()).arg(icon.right())));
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
                if (Status(form, 1) != QStringLiteral("Status: Downloading..."))
                    return;
                if (way == int(TCancelBy::Escape)) {
                    // Escape pressed where the user clicked: in the rows.
                    QTreeView* rows = A::View(form);
                    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(A::Index(form, 0)).center());
                    QTest::keyClick(rows, Qt::Key_Escape);
                } else {
                    CancelDialog(form, A::Close(form), way);
                }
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

    // A save from the editor while a run is under way is written with the editor's options, as
    // the settings hold them now; the run writes its targets with the options the store held
    // when it began.
    void editorSaveDuringARunHasTheEditorsOptions()
    {
        TScriptedPrompt prompt;
        const QString asc = QStringLiteral("Exporters\\genasc");
        const IOptionSource& store = SettingsOptionSource();
        store.WriteBool(asc, QStringLiteral("0"), false);
        store.WriteInteger(asc, QStringLiteral("1"), 3);
        GetSettings().AlwaysOverwrite = true;
        QFile::remove(Targets.path() + QStringLiteral("/Museum.asc"));
        QFile::remove(CacheFileName(Site(), QStringLiteral("Museum"), QStringLiteral("genasc"), QStringLiteral(".asc")));
        Add(Site(), "Museum");
        Add(Site(), "Slow");
        const QString saved = Targets.path() + QStringLiteral("/editor.asc");
        TChildDocument editor;
        editor.Entries.Add("Editor", "", 4.5, 51.5);
        bool savedDuringTheRun = false;
        QTimer poll;
        const auto f = Run(false, [&](TfmStatus& form) {
            connect(&poll, &QTimer::timeout, &form, [&] {
                if (savedDuringTheRun || Status(form, 2) != QStringLiteral("Status: Downloading..."))
                    return;
                savedDuringTheRun = TUpdateRun::AnyRunning();
                store.WriteInteger(asc, QStringLiteral("1"), 2);
                editor.SaveTo(saved, QStringLiteral("genasc"), [](const QString&) { return true; });
                A::Close(form)->click();
            });
            poll.start(10);
        });
        poll.stop();
        store.WriteInteger(asc, QStringLiteral("1"), 5);
        QVERIFY(savedDuringTheRun);
        QCOMPARE(Status(*f, 1), QStringLiteral("Status: Updated"));
        const QByteArray editorText = QByteArray::fromStdString(LoadBytesFromFile(saved));
        QVERIFY2(editorText.endsWith("4.50, 51.50, \"Editor\"\r\n"), editorText.constData());
        const QByteArray runText = QByteArray::fromStdString(LoadBytesFromFile(Targets.path() + QStringLiteral("/Museum.asc")));
        QVERIFY2(runText.endsWith("4.500, 51.500, \"Museum\"\r\n"), runText.constData());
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

    // A run of twenty thousand items shows every row with its outcome: a good site with items it
    // lists and items it no longer lists, and a site that is gone, whose items fail with it. The
    // rows follow the run to its end; Home, End and a click on a row work as in any list.
    void aRunOfManyRowsShowsThemAll()
    {
        Add(Site(), "Museum");
        Run(true);
        Items = TUpdateItems::CreateView();
        constexpr int Listed = 20, Unlisted = 14980, Gone = 5000;
        for (int i = 0; i < Listed + Unlisted; ++i)
            Add(Site(), i % 750 == 0 ? "Museum" : qPrintable(QStringLiteral("Unlisted %1").arg(i)));
        for (int i = 0; i < Gone; ++i)
            Add(Dead(), qPrintable(QStringLiteral("Gone %1").arg(i)));
        const auto f = Run(true);
        const int rows = A::RowCount(*f);
        QCOMPARE(rows, Listed + Unlisted + Gone + 2);
        int upToDate = 0, failed = 0;
        for (int row = 0; row < rows; ++row) {
            const QString caption = A::Caption(*f, row);
            const QString status = Status(*f, row);
            bool fine = false;
            if (row == 0 || caption == QStringLiteral("Museum")) {
                fine = ShowsIcon(*f, row, 5)
                    && status == (row == 0 ? QStringLiteral("Status: Checked site xml file...")
                                           : QStringLiteral("Status: Already up to date"));
                upToDate += row > 0;
            } else if (caption.startsWith(QStringLiteral("Unlisted"))) {
                fine = ShowsIcon(*f, row, 6) && status.startsWith(QStringLiteral("Status: Failed \"AutoUpdate item"));
                ++failed;
            } else if (caption == Dead()) {
                fine = ShowsIcon(*f, row, 6) && status.startsWith(QStringLiteral("Status: Failed \"Cannot download"));
                ++failed;
            } else {
                fine = caption.startsWith(QStringLiteral("Gone")) && ShowsIcon(*f, row, 6)
                    && status == QStringLiteral("Status: Failed \"Unable to download associated site xml\"");
                ++failed;
            }
            QVERIFY2(fine, qPrintable(QStringLiteral("%1: %2, %3").arg(row).arg(caption, status)));
            if (ShowsIcon(*f, row, 5))
                QCOMPARE(A::Percent(*f, row), 100);
        }
        QCOMPARE(upToDate, Listed);
        QCOMPARE(A::Total(*f)->text(),
            QStringLiteral("Progress: Finished, 0 updated, %1 already up-to-date, %2 failed").arg(Listed).arg(failed));
        QCOMPARE(A::Main(*f)->value(), 100);
        // The rows followed the run to the last row it started: the gone site's, whose items
        // failed with it.
        const int goneSite = Listed + Unlisted + 1;
        QCOMPARE(A::Caption(*f, goneSite), Dead());
        QVERIFY(A::InSight(*f, goneSite));
        QVERIFY(!A::InSight(*f, 0));

        QTreeView* view = A::View(*f);
        const int last = rows - 1;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(A::Index(*f, goneSite)).center());
        QCOMPARE(view->currentIndex().row(), goneSite);
        QTest::keyClick(view, Qt::Key_Home);
        QVERIFY(A::InSight(*f, 0));
        QVERIFY(!A::InSight(*f, last));
        QTest::keyClick(view, Qt::Key_PageDown);
        QVERIFY(!A::InSight(*f, 0));
        QTest::keyClick(view, Qt::Key_End);
        QVERIFY(A::InSight(*f, last));
        // The failure of a row deep in the list reads in full over its status.
        const int middle = Listed + Unlisted / 2;
        view->scrollTo(A::Index(*f, middle), QAbstractItemView::PositionAtCenter);
        QVERIFY(A::InSight(*f, middle));
        QVERIFY(Shown(A::ToolTipAt(*f, A::Layout(*f, middle).Status.center())).contains(A::Caption(*f, middle)));
        // Nothing is selected by the keys and clicks: the rows are only looked at.
        QVERIFY(!view->selectionModel()->hasSelection());
    }

    // Items faster than a paint: the rows repaint at a bounded rate (at most once every 40 ms,
    // and a few more for the start and the end), not once an item, and still end showing the
    // last state of every row.
    void rowsRepaintAtABoundedRate()
    {
        Add(Site(), "Museum");
        Run(true);
        Items = TUpdateItems::CreateView();
        constexpr int Count = 3000;
        for (int i = 0; i < Count; ++i)
            Add(Site(), qPrintable(QStringLiteral("Unlisted %1").arg(i)));
        struct TPaintCounter : QObject {
            int Paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                Paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QElapsedTimer clock;
        const auto f = Run(true, [&](TfmStatus& shown) {
            QCoreApplication::processEvents();
            A::View(shown)->viewport()->installEventFilter(&counter);
            clock.start();
        });
        const qint64 ms = clock.elapsed();
        QCoreApplication::processEvents();
        QVERIFY2(counter.Paints <= ms / 40 + 5,
            qPrintable(QStringLiteral("%1 paints in %2 ms for %3 items").arg(counter.Paints).arg(ms).arg(Count)));
        QCOMPARE(A::Total(*f)->text(),
            QStringLiteral("Progress: Finished, 0 updated, %1 failed").arg(Count));
        QVERIFY(A::InSight(*f, Count));
        QVERIFY(ShowsIcon(*f, Count, 6));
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
                seen << A::Caption(*status, i);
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
