// The update run against a loopback HTTP server: rows, outcomes, the continue question, cancelling
// (the button and the overwrite question), the summary and the program started after an update.
// Tests of the Http suites carry the "http" label.
#include "sites/uUpdateRun.h"

#include "core/uLocations.h"
#include "core/uOptionSource.h"
#include "core/uSettings.h"
#include "core/uStream.h"
#include "formats/uConvertBase.h"
#include "model/uModel.h"
#include "sites/SiteTestSupport.h"
#include "sites/uUpdateItems.h"
#include "support/CoreTestHooks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>

namespace {

const char* const Museum = "; museum\r\n4.5, 51.5, \"Museum\"\r\n";
const char* const Waiting = "Status: Waiting to be processed...";

// Records what the run reports; OnEvents runs where the run lets events through.
class TFakeProgress : public TUpdateRunProgress {
public:
    const TUpdateRun* Run = nullptr;
    std::function<void(TUpdateRun&)> OnEvents;
    std::vector<int> Started;
    // The row's bar while it reads "Downloading...".
    std::vector<std::pair<int, int>> Downloading;
    void RowChanged(int row) override
    {
        const TUpdateRow& r = Run->Row(row);
        if (r.StatusText == QLatin1String("Status: Downloading..."))
            Downloading.emplace_back(row, r.Percent);
    }
    void RowStarted(int row) override { Started.push_back(row); }
    void TotalChanged() override { }
    void ProcessEvents() override
    {
        if (OnEvents)
            OnEvents(const_cast<TUpdateRun&>(*Run));
    }
};

class TFakeHost : public TUpdateRunHost {
public:
    std::deque<TOverwriteAnswer> Overwrite; // none left: Yes
    QStringList OverwriteAsked;
    std::function<void()> OnOverwrite;
    std::deque<bool> Continue; // none left: Yes
    bool TickContinue = false;
    QStringList ContinueAsked;
    QStringList Warnings;
    QStringList Launched;
    bool LaunchWorks = true;

    TOverwriteAnswer Ask(const QString& message) override
    {
        OverwriteAsked << message;
        if (OnOverwrite)
            OnOverwrite();
        if (Overwrite.empty())
            return TOverwriteAnswer::Yes;
        const TOverwriteAnswer a = Overwrite.front();
        Overwrite.pop_front();
        return a;
    }
    bool AskContinue(const QString& message, bool& continueOnErrors) override
    {
        ContinueAsked << message;
        continueOnErrors = TickContinue;
        if (Continue.empty())
            return true;
        const bool a = Continue.front();
        Continue.pop_front();
        return a;
    }
    void ShowWarning(const QString& message) override { Warnings << message; }
    bool StartProgram(const QString& program, const QStringList& arguments) override
    {
        Launched << (QStringList { QStringLiteral("start"), program } + arguments).join(QChar(' '));
        return LaunchWorks;
    }
    bool OpenDocument(const QString& fileName) override
    {
        Launched << QStringLiteral("open ") + fileName;
        return LaunchWorks;
    }
};

class HttpUpdateRun : public ::testing::Test {
protected:
    HttpUpdateRun()
    {
        QString xml = QStringLiteral("<pois>");
        for (const char* poi : { "Fuel:/fuel.asc", "Museum:/museum.asc", "Broken:/missing.asc", "Stall:/stall.asc" }) {
            const QStringList parts = QString::fromLatin1(poi).split(QChar(':'));
            xml += QStringLiteral("<poi><description>%1</description><format>asc.genasc</format><url>%2</url>"
                                  "<lastmodified>/lm</lastmodified></poi>")
                       .arg(parts[0], parts[1]);
        }
        Server.Set("/site.xml", TAnswer().WithBody((xml + QStringLiteral("</pois>")).toStdString()));
        Server.Set("/other/site.xml", TAnswer().WithBody((xml + QStringLiteral("</pois>")).toStdString()));
        Server.Set("/fuel.asc", TAnswer().WithBody(Museum));
        Server.Set("/museum.asc", TAnswer().WithBody(Museum));
        Server.Set("/stall.asc", TAnswer().WithStall(true));
        Server.Set("/lm", TAnswer().WithBody("20240101 120000"));
        Items = TUpdateItems::CreateView();
    }

    QString Site() const { return Server.Base() + QStringLiteral("/site.xml"); }
    QString Other() const { return Server.Base() + QStringLiteral("/other/site.xml"); }
    QString Dead() const { return Server.Base() + QStringLiteral("/gone/site.xml"); }
    QString TargetOf(const QString& name) const { return Targets.path() + QChar('/') + name + QStringLiteral(".asc"); }
    TUpdateItem& Add(const QString& site, const char* description, const QString& target = QString())
    {
        auto item = std::make_unique<TUpdateItem>();
        item->Site = site;
        item->Description = QLatin1String(description);
        item->Target = QStringLiteral("FILE://") + TargetOf(target.isEmpty() ? item->Description : target);
        item->FormatID = QStringLiteral("genasc");
        TUpdateItem& ref = *item;
        Items->Add(std::move(item));
        return ref;
    }
    // Runs the items; the run stays for the checks.
    std::unique_ptr<TUpdateRun> Run(bool silent = false)
    {
        auto run = std::make_unique<TUpdateRun>(UpdateSettingsOf(GetSettings(), SettingsOptionSnapshot()));
        Progress.Run = run.get();
        Progress.Started.clear();
        Progress.Downloading.clear();
        run->Progress = &Progress;
        run->Host = &Host;
        run->SetSilent(silent);
        run->SetItems(*Items);
        EXPECT_TRUE(run->Execute());
        EXPECT_FALSE(run->Running());
        EXPECT_TRUE(run->Finished());
        return run;
    }
    // Each item once, silently, so their targets and cache files exist.
    void Install()
    {
        const auto run = Run(true);
        ASSERT_EQ(run->Failed(), 0);
        Host = TFakeHost();
    }
    static QStringList Statuses(const TUpdateRun& run)
    {
        QStringList all;
        for (int i = 0; i < run.RowCount(); ++i)
            all << run.Row(i).StatusText;
        return all;
    }
    static std::vector<TRowState> States(const TUpdateRun& run)
    {
        std::vector<TRowState> all;
        for (int i = 0; i < run.RowCount(); ++i)
            all.push_back(run.Row(i).State);
        return all;
    }

    TCleanSettings Settings;
    TSiteTestHome Home;
    QTemporaryDir Targets;
    TLoopbackServer Server;
    TFakeProgress Progress;
    TFakeHost Host;
    std::unique_ptr<TUpdateItems> Items;
};

using S = TRowState;

TEST_F(HttpUpdateRun, RowsFollowTheItemsWithASiteRowAhead)
{
    const QString secret = QStringLiteral("http://user:secret@pois.example/b/site.xml?key=k1");
    Add(Site(), "Fuel");
    Add(secret, "Museum");
    Add(Site().toUpper(), "<b>Bold</b>");
    TUpdateItem& device = Add(Site(), "Fuel");
    device.Target = QStringLiteral("MOBILE://\\My Documents\\fuel.asc");
    TUpdateRun run(UpdateSettingsOf(GetSettings(), SettingsOptionSnapshot()));
    run.SetItems(*Items);
    ASSERT_EQ(run.RowCount(), 6);
    const QStringList captions { Site(), "Fuel", "http://pois.example/b/site.xml", "Museum", "<b>Bold</b>", "Fuel" };
    for (int i = 0; i < run.RowCount(); ++i) {
        EXPECT_EQ(run.Row(i).Caption, captions[i]);
        EXPECT_EQ(run.Row(i).Item == nullptr, i == 0 || i == 2) << i;
        EXPECT_EQ(run.Row(i).StatusText, QLatin1String(Waiting));
        EXPECT_EQ(run.Row(i).State, S::Waiting);
    }
    EXPECT_EQ(run.Row(2).Site, secret);
    EXPECT_EQ(run.Row(0).TargetText, QString());
    EXPECT_EQ(run.Row(1).TargetText, QStringLiteral("Target: ") + TargetOf(QStringLiteral("Fuel")));
    EXPECT_EQ(run.Row(5).TargetText, QStringLiteral("Target: \\My Documents\\fuel.asc"));
    EXPECT_EQ(run.TotalText(), QStringLiteral("Progress: Waiting..."));
}

TEST_F(HttpUpdateRun, OutcomesStatesAndSummary)
{
    Add(Site(), "Museum");
    Install();
    Add(Site(), "Fuel");
    Add(Site(), "Broken");
    Add(Dead(), "Fuel", QStringLiteral("DeadFuel"));
    const auto run = Run(true);
    EXPECT_EQ(Statuses(*run).mid(0, 3),
        (QStringList { "Status: Checked site xml file...", "Status: Already up to date", "Status: Updated" }));
    EXPECT_TRUE(run->Row(3).StatusText.startsWith(QStringLiteral("Status: Failed \"Cannot download \"Broken\"")));
    EXPECT_EQ(run->Row(4).StatusText,
        QStringLiteral("Status: Failed \"%1\"")
            .arg(SiteDownloadError(Dead(), QStringLiteral("Unable to download ") + Dead())));
    EXPECT_EQ(run->Row(5).StatusText, QStringLiteral("Status: Failed \"Unable to download associated site xml\""));
    EXPECT_EQ(States(*run), (std::vector<S> { S::Done, S::Done, S::Done, S::Failed, S::Failed, S::Failed }));
    EXPECT_EQ(run->TotalText(), QStringLiteral("Progress: Finished, 1 updated, 1 already up-to-date, 3 failed"));
    EXPECT_EQ(run->TotalPercent(), 100);
    EXPECT_EQ(run->Row(2).Percent, 100);
    for (int i = 0; i < run->RowCount(); ++i)
        EXPECT_EQ(run->Row(i).Shade, TRowShade::Processed) << i;
    // The failed site's item is failed with it, untouched: no row of its own starts.
    EXPECT_EQ(Progress.Started, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(Host.ContinueAsked.isEmpty()); // silent
    EXPECT_FALSE(run->Cancelled());
    EXPECT_FALSE(run->ClosesWhenDone());
}

// Rows of two sites interleaved: each item is checked against its own site's catalogue, and a
// failed site is not asked again for a later item.
TEST_F(HttpUpdateRun, InterleavedSitesUseTheirOwnCatalogue)
{
    Add(Site(), "Museum");
    Add(Dead(), "Fuel", QStringLiteral("DeadFuel"));
    Add(Site(), "Fuel");
    Add(Dead(), "Museum", QStringLiteral("DeadMuseum"));
    const auto run = Run(true);
    ASSERT_EQ(run->RowCount(), 6);
    EXPECT_EQ(States(*run), (std::vector<S> { S::Done, S::Done, S::Failed, S::Failed, S::Done, S::Failed }));
    EXPECT_EQ(run->Row(5).StatusText, QStringLiteral("Status: Failed \"Unable to download associated site xml\""));
    EXPECT_EQ(Server.Count("/gone/site.xml"), 1);
    EXPECT_EQ(Server.Count("/site.xml"), 1);
}

TEST_F(HttpUpdateRun, ContinueQuestion)
{
    Add(Dead(), "Fuel");
    Add(Site(), "Museum");
    // No: the rest is cancelled.
    Host.Continue = { false };
    {
        const auto run = Run();
        ASSERT_EQ(Host.ContinueAsked.size(), 1);
        EXPECT_EQ(Host.ContinueAsked[0],
            SiteDownloadError(Dead(), QStringLiteral("Unable to download ") + Dead())
                + QStringLiteral("\r\rDo you want to continue?"));
        EXPECT_EQ(Statuses(*run).mid(2), (QStringList { "Status: Cancelled", "Status: Cancelled" }));
        EXPECT_EQ(States(*run), (std::vector<S> { S::Failed, S::Failed, S::Cancelled, S::Cancelled }));
        EXPECT_EQ(run->TotalText(), QStringLiteral("Progress: Cancelled, 0 updated, 2 failed, 1 skipped"));
        EXPECT_TRUE(run->Cancelled());
        EXPECT_EQ(Server.Count("/site.xml"), 0);
    }
    // Yes with the box ticked: later errors are not asked about.
    Host = TFakeHost();
    Host.TickContinue = true;
    Add(Site(), "Broken");
    const auto run = Run();
    EXPECT_EQ(Host.ContinueAsked.size(), 1);
    EXPECT_EQ(run->Row(4).State, S::Failed);
    EXPECT_EQ(run->TotalText(), QStringLiteral("Progress: Finished, 1 updated, 3 failed"));
    // No at the last row still ends the run as cancelled.
    Host = TFakeHost();
    Host.Continue = { true, false };
    const auto last = Run();
    EXPECT_EQ(Host.ContinueAsked.size(), 2);
    EXPECT_TRUE(last->Cancelled());
    EXPECT_EQ(last->TotalText(), QStringLiteral("Progress: Cancelled, 0 updated, 1 already up-to-date, 3 failed"));
}

TEST_F(HttpUpdateRun, CancelDuringASiteDownload)
{
    Add(Site(), "Museum");
    Progress.OnEvents = [](TUpdateRun& run) { run.Cancel(); };
    const auto run = Run();
    EXPECT_EQ(Statuses(*run), (QStringList { "Status: Cancelled", "Status: Cancelled" }));
    EXPECT_EQ(States(*run), (std::vector<S> { S::Cancelled, S::Cancelled }));
    EXPECT_EQ(run->Failed(), 0);
    EXPECT_TRUE(Host.ContinueAsked.isEmpty());
    EXPECT_EQ(run->TotalText(), QStringLiteral("Progress: Cancelled, 0 updated, 1 skipped"));
    EXPECT_EQ(run->Row(0).Shade, TRowShade::Normal);
    EXPECT_EQ(Server.Count("/museum.asc"), 0);
}

TEST_F(HttpUpdateRun, CancelDuringAnItemDownload)
{
    Add(Site(), "Stall");
    Add(Site(), "Museum");
    Progress.OnEvents = [](TUpdateRun& run) {
        if (run.Row(1).StatusText == QLatin1String("Status: Downloading..."))
            run.Cancel();
    };
    const auto run = Run();
    EXPECT_EQ(Statuses(*run).mid(1), (QStringList { "Status: Cancelled", "Status: Cancelled" }));
    EXPECT_EQ(States(*run), (std::vector<S> { S::Done, S::Cancelled, S::Cancelled }));
    EXPECT_EQ(run->TotalText(), QStringLiteral("Progress: Cancelled, 0 updated, 2 skipped"));
    EXPECT_TRUE(Host.ContinueAsked.isEmpty());
    EXPECT_EQ(Server.Count("/museum.asc"), 0);
}

// Cancel to the overwrite question ends the run: the item is not installed and reads as
// downloaded, no later row sends a request, the later rows and the summary say cancelled.
TEST_F(HttpUpdateRun, CancelAtTheOverwriteQuestionEndsTheRun)
{
    Add(Site(), "Museum");
    Add(Site(), "Fuel");
    Add(Other(), "Museum", QStringLiteral("OtherMuseum"));
    Install();
    struct TCase {
        int Question; // which question is answered Cancel
        QStringList Statuses;
        QString Total;
    } cases[] = {
        { 0,
            { "Status: Checked site xml file...", "Status: Already up to date", "Status: Cancelled",
                "Status: Cancelled", "Status: Cancelled" },
            "Progress: Cancelled, 0 updated, 1 already up-to-date, 2 skipped" },
        { 2,
            { "Status: Checked site xml file...", "Status: Already up to date", "Status: Already up to date",
                "Status: Checked site xml file...", "Status: Already up to date" },
            "Progress: Cancelled, 0 updated, 3 already up-to-date" },
    };
    for (const TCase& c : cases) {
        Host = TFakeHost();
        Host.Overwrite.assign(size_t(c.Question), TOverwriteAnswer::No);
        Host.Overwrite.push_back(TOverwriteAnswer::Cancel);
        size_t requestsAtQuestion = 0;
        Host.OnOverwrite = [&] { requestsAtQuestion = Server.Log().size(); };
        const QByteArray before = LoadBytesFromFile(TargetOf(QStringLiteral("Museum"))).c_str();
        SaveBytesToFile(TargetOf(QStringLiteral("OtherMuseum")), "mine\r\n");
        const auto run = Run();
        EXPECT_EQ(Host.OverwriteAsked.size(), c.Question + 1);
        EXPECT_EQ(Server.Log().size(), requestsAtQuestion) << c.Question;
        EXPECT_EQ(Statuses(*run), c.Statuses) << c.Question;
        EXPECT_EQ(run->TotalText(), c.Total);
        EXPECT_TRUE(run->Cancelled());
        EXPECT_EQ(QByteArray(LoadBytesFromFile(TargetOf(QStringLiteral("Museum"))).c_str()), before);
        EXPECT_EQ(LoadBytesFromFile(TargetOf(QStringLiteral("OtherMuseum"))), "mine\r\n");
        EXPECT_FALSE(run->ClosesWhenDone());
    }
    EXPECT_EQ(States(*Run(true)), std::vector<S>(5, S::Done));
}

TEST_F(HttpUpdateRun, ZeroRowsEndAtOnceWithTheSummary)
{
    const auto run = Run();
    EXPECT_EQ(run->TotalText(), QStringLiteral("Progress: Finished, 0 updated"));
    EXPECT_EQ(run->TotalPercent(), 100);
    EXPECT_TRUE(run->ClosesWhenDone());
    EXPECT_TRUE(Server.Log().empty());
}

// The hint is the failure's text as it is, line breaks and quotes included; an address with
// credentials is shown without them, in the row, its hint and the question.
TEST_F(HttpUpdateRun, FailedRowsKeepTheMessageAndHideCredentials)
{
    const QString base = QStringLiteral("http://user:secret@127.0.0.1:%1").arg(Server.Port);
    Add(base + QStringLiteral("/gone/site.xml?key=k1"), "Fuel");
    Add(base + QStringLiteral("/site.xml"), "Broken");
    const auto run = Run();
    const QString missing = Server.Base() + QStringLiteral("/missing.asc");
    const QString engine = QStringLiteral("Cannot download \"Broken\" because the following error: \r\rUnable to "
                                          "download %1 while downloading item.\r\rPlease check your connection and "
                                          "your username/password if you are downloading from a site which requires "
                                          "registration")
                               .arg(missing);
    ASSERT_EQ(run->RowCount(), 4);
    EXPECT_EQ(run->Row(3).Hint.toStdString(), QStringLiteral("Status: Failed \"%1\"").arg(engine).toStdString());
    EXPECT_EQ(run->Row(3).Hint, run->Row(3).StatusText);
    EXPECT_EQ(run->Row(0).Caption, Server.Base() + QStringLiteral("/gone/site.xml"));
    EXPECT_EQ(run->Row(2).Caption, Server.Base() + QStringLiteral("/site.xml"));
    EXPECT_EQ(Host.ContinueAsked.size(), 2);
    for (const QString& text :
        QStringList { run->Row(0).Hint, run->Row(1).Hint, run->Row(3).Hint } + Host.ContinueAsked)
        EXPECT_FALSE(text.contains(QStringLiteral("secret")) || text.contains(QStringLiteral("k1")))
            << text.toStdString();
    EXPECT_EQ(run->Row(2).Hint, QString());
}

TEST_F(HttpUpdateRun, DownloadsFillTheirRowsBand)
{
    Add(Site(), "Museum");
    const auto run = Run(true);
    int siteTop = 0, itemTop = 0, itemLow = 100;
    for (const auto& [row, percent] : Progress.Downloading) {
        if (row == 0) {
            siteTop = std::max(siteTop, percent);
        } else if (percent != 30) { // the engine's step before the download
            itemTop = std::max(itemTop, percent);
            itemLow = std::min(itemLow, percent);
        }
    }
    EXPECT_EQ(siteTop, 100);
    EXPECT_GE(itemLow, 40);
    EXPECT_EQ(itemTop, 50);
}

// Events the run lets through may try to start another run: it is refused and sends nothing.
TEST_F(HttpUpdateRun, RunsNeverNest)
{
    Add(Site(), "Museum");
    TUpdateItems& items = *Items;
    int refused = 0;
    Progress.OnEvents = [&](TUpdateRun&) {
        EXPECT_TRUE(TUpdateRun::AnyRunning());
        TUpdateRun nested(UpdateSettingsOf(GetSettings(), SettingsOptionSnapshot()));
        nested.SetItems(items);
        refused += nested.Execute() ? 0 : 1;
        EXPECT_EQ(nested.TotalText(), QStringLiteral("Progress: Waiting..."));
    };
    const auto run = Run(true);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(Server.Count("/site.xml"), 1);
    EXPECT_FALSE(TUpdateRun::AnyRunning());
    // A run runs once.
    EXPECT_FALSE(run->Execute());
}

TEST_F(HttpUpdateRun, TheProgramAfterAnUpdate)
{
    const QString script = Targets.path() + QStringLiteral("/after.sh");
    SaveBytesToFile(script, "#!/bin/sh\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    TSettings& settings = GetSettings();
    settings.AutoUpdateApplicationEnabled = true;
    settings.AutoUpdateApplication = script;
    settings.AutoUpdateAppParams = QStringLiteral("done \"a b\"");
    Add(Site(), "Museum");
    Run(true);
    EXPECT_EQ(Host.Launched, QStringList { QStringLiteral("start %1 done a b").arg(script) });
    // Nothing updated: nothing started.
    Host = TFakeHost();
    Run(true);
    EXPECT_TRUE(Host.Launched.isEmpty());
    // A program that does not start: the warning, naming the setting.
    QDir(CacheFolder(Site())).removeRecursively();
    Host.LaunchWorks = false;
    Run(true);
    EXPECT_EQ(Host.Warnings,
        QStringList { QStringLiteral("Cannot execute the AutoUpdate application that is specified in the AutoUpdate "
                                     "manager settings:\r%1\r\rPlease check if the application exists in the "
                                     "specified location.")
                          .arg(script) });
    // A cancelled run starts nothing.
    Host = TFakeHost();
    QDir(CacheFolder(Site())).removeRecursively();
    Add(Site(), "Fuel");
    Host.Overwrite = { TOverwriteAnswer::Cancel };
    const auto cancelled = Run();
    EXPECT_EQ(cancelled->Updated(), 1);
    EXPECT_TRUE(cancelled->Cancelled());
    EXPECT_TRUE(Host.Launched.isEmpty());
}

// A run over a local site, its items in the default profile: the profile is saved in batches, and
// a program killed in the middle of a run leaves every target whole and the store readable.
class UpdateRunStore : public ::testing::Test {
protected:
    static constexpr int Count = 40;
    UpdateRunStore()
    {
        QString xml = QStringLiteral("<pois>");
        for (int i = 0; i < Count; ++i) {
            SaveBytesToFile(PoiFile(i), V1);
            xml += QStringLiteral("<poi><description>POI %1</description><format>asc.genasc</format>"
                                  "<url>FILE://%2</url></poi>")
                       .arg(i)
                       .arg(PoiFile(i));
        }
        SaveBytesToFile(Folder.filePath(QStringLiteral("site.xml")), (xml + QStringLiteral("</pois>")).toStdString());
        for (int i = 0; i < Count; ++i) {
            auto item = std::make_unique<TUpdateItem>();
            item->Site = Site();
            item->Description = QStringLiteral("POI %1").arg(i);
            item->Target = QStringLiteral("FILE://") + Target(i);
            item->FormatID = QStringLiteral("genasc");
            GetAutoUpdateProfile(0).Add(std::move(item));
        }
        GetAutoUpdateProfile(0).Save();
        GetSettings().AlwaysOverwrite = true;
    }
    ~UpdateRunStore() override { SetAtomicFileFaultHook({}); }

    QString Site() const { return QStringLiteral("FILE://") + Folder.filePath(QStringLiteral("site.xml")); }
    QString PoiFile(int i) const { return Folder.filePath(QStringLiteral("poi%1.asc").arg(i)); }
    QString Target(int i) const { return Folder.filePath(QStringLiteral("target%1.asc").arg(i)); }
    void RunAll()
    {
        const std::unique_ptr<TUpdateItems> view = TUpdateItems::CreateView();
        GetAutoUpdateProfile(0).AddItemsTo(*view);
        TUpdateRun run(UpdateSettingsOf(GetSettings(), SettingsOptionSnapshot()));
        run.SetItems(*view);
        ASSERT_TRUE(run.Execute());
        ASSERT_EQ(run.Failed(), 0) << run.Row(1).StatusText.toStdString();
    }
    // Every POI file newer, so that the next run writes every target again.
    void NewVersion()
    {
        for (int i = 0; i < Count; ++i) {
            SaveBytesToFile(PoiFile(i), V2);
            QFile file(PoiFile(i));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
        }
    }
    static std::string Written(const std::string& poi)
    {
        TMemoryStream in(poi);
        TEntries entries;
        entries.LoadFromStream(in, QStringLiteral(".asc"), QStringLiteral("genasc"), false, {});
        TMemoryStream out;
        entries.SaveToStream(out, QStringLiteral(".asc"), QStringLiteral("genasc"), {});
        return out.Data();
    }

    const std::string V1 = "; first\r\n4.5, 51.5, \"Museum\"\r\n";
    const std::string V2 = "; second\r\n4.5, 51.5, \"Museum\"\r\n5.5, 52.5, \"Pier\"\r\n";
    TCleanSettings Settings;
    TSiteTestHome Home;
    QTemporaryDir Folder;
};

TEST_F(UpdateRunStore, SavesAreBatchedAndTheLastOneHoldsEveryDate)
{
    int saves = 0;
    const QString store = Settings.StoreFile();
    SetAtomicFileFaultHook([&](const QString& file) {
        if (QFileInfo(file).absoluteFilePath() == QFileInfo(store).absoluteFilePath())
            ++saves;
    });
    RunAll();
    EXPECT_GE(saves, 1);
    EXPECT_LT(saves, Count / 2) << "not once an item";
    const std::unique_ptr<TUpdateItems> stored = TUpdateItems::Create();
    stored->Load();
    ASSERT_EQ(stored->Count(), Count);
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(stored->GetItem(i).FormatLine(), GetAutoUpdateProfile(0).GetItem(i).FormatLine());
        EXPECT_TRUE(stored->GetItem(i).LastUpdate.isValid());
    }
}

// The program killed while a target or the store is being replaced: every target holds the old
// or the new version whole, and the store loads with every item.
TEST_F(UpdateRunStore, AKillDuringAnInstallLeavesTargetsWholeAndTheProfileReadable)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    RunAll();
    for (const char* at : { "target7.asc", "Tarvell.ini" }) {
        NewVersion();
        const QString killAt = QLatin1String(at);
        EXPECT_EXIT(
            {
                int seen = 0;
                SetAtomicFileFaultHook([&](const QString& file) {
                    // The store's second replacement comes after some items; a target at once.
                    if (QFileInfo(file).fileName() == killAt && ++seen == (killAt.endsWith(".ini") ? 2 : 1))
                        ::raise(SIGKILL);
                });
                RunAll();
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << at;
        for (int i = 0; i < Count; ++i) {
            const std::string bytes = LoadBytesFromFile(Target(i));
            EXPECT_TRUE(bytes == Written(V1) || bytes == Written(V2)) << at << " target " << i << ": " << bytes;
        }
        const std::unique_ptr<TUpdateItems> stored = TUpdateItems::Create();
        stored->Load();
        EXPECT_EQ(stored->Count(), Count) << at;
        // The killed run's items are run again whole.
        LoadAutoUpdateProfiles();
        RunAll();
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(LoadBytesFromFile(Target(i)), Written(V2)) << at << " target " << i;
        for (int i = 0; i < Count; ++i)
            SaveBytesToFile(Target(i), Written(V1));
    }
}

TEST(AfterUpdateProgram, ExecutablesStartDocumentsOpen)
{
    QTemporaryDir folder;
    const QString program = folder.path() + QStringLiteral("/run.sh");
    const QString document = folder.path() + QStringLiteral("/notes.txt");
    SaveBytesToFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    SaveBytesToFile(document, "notes");
    using K = TAfterUpdateProgram::TKind;
    struct TCase {
        bool Enabled;
        QString Application;
        QString Parameters;
        K Kind;
        QString FileName;
        QStringList Arguments;
    } cases[] = {
        { false, program, QString(), K::None, QString(), {} },
        { true, program, QStringLiteral("-a \"b c\""), K::Start, program, { "-a", "b c" } },
        { true, program, QString(), K::Start, program, {} },
        { true, document, QString(), K::Open, document, {} },
        { true, document, QStringLiteral(" "), K::Open, document, {} },
        { true, document, QStringLiteral("-p"), K::Refuse, QString(), {} },
        { true, folder.path() + QStringLiteral("/missing"), QString(), K::Refuse, QString(), {} },
        { true, QString(), QString(), K::Refuse, QString(), {} },
        { true, QStringLiteral("sh"), QStringLiteral("-c true"), K::Start, QStandardPaths::findExecutable("sh"),
            { "-c", "true" } },
    };
    for (const TCase& c : cases) {
        const TAfterUpdateProgram p = ChooseAfterUpdateProgram(c.Enabled, c.Application, c.Parameters);
        EXPECT_EQ(p.Kind, c.Kind) << c.Application.toStdString() << " " << c.Parameters.toStdString();
        EXPECT_EQ(p.FileName, c.FileName) << c.Application.toStdString();
        EXPECT_EQ(p.Arguments, c.Arguments) << c.Application.toStdString();
    }
}

} // namespace
