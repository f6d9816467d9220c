// Downloads against a loopback HTTP server, the cache, XML loading and the version gate.
// Tests of the HttpDownload suite need the loopback server and carry the "http" label.
#include "core/uDownload.h"
#include "core/uLocations.h"
#include "core/uStream.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/CoreTestHooks.h"
#include "support/HostileHttp.h"
#include "support/LoopbackHttp.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The server's answers; tests change them between requests.
struct TServerState {
    std::mutex Lock;
    std::string CachedBody = "v1";
    std::string CachedETag = "\"v1\"";
    int CachedStatus = 200;
    int CachedHits = 0;
    int CachedConditionalHits = 0;
    int CatalogStatus = 200;
    std::string CatalogBody = "<pois><tarvell><version>1.0</version></tarvell></pois>";
};

class TLoopbackServer : public TLoopbackHttp {
public:
    TLoopbackServer()
    {
        Server.Get("/ok.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        Server.Get(R"(/with.space\.txt)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.path == "/with space.txt" ? "spaced" : "wrong", "text/plain");
        });
        Server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not found", "text/plain");
        });
        Server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("error page", "text/plain");
        });
        Server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok.txt"); });
        Server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
        Server.Get("/short", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    sink.write("0123456789", 10);
                return offset == 0;  // then the connection drops
            });
        });
        Server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                if (Stopping || offset > 200)
                    return false;
                sink.write("x", 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return true;
            });
        });
        Server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("begin", 5);
                    return true;
                }
                for (int i = 0; i < 100 && !Stopping; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return false;
            });
        });
        Server.Get("/auth.txt", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") == "Basic dXNlcjpwQHNz") {
                res.set_content("secret", "text/plain");
            } else {
                res.status = 401;
                res.set_header("WWW-Authenticate", "Basic realm=\"t\"");
            }
        });
        Server.Get("/cached.xml", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> guard(State.Lock);
            ++State.CachedHits;
            if (req.has_header("If-None-Match"))
                ++State.CachedConditionalHits;
            if (State.CachedStatus != 200) {
                res.status = State.CachedStatus;
                return;
            }
            res.set_header("ETag", State.CachedETag);
            if (req.get_header_value("If-None-Match") == State.CachedETag) {
                res.status = 304;
                return;
            }
            res.set_content(State.CachedBody, "text/xml");
        });
        Server.Get("/catalog.xml", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> guard(State.Lock);
            res.status = State.CatalogStatus;
            res.set_content(State.CatalogBody, "text/xml");
        });
        Start();
    }
    ~TLoopbackServer() { Stop(); }
    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QLatin1String(path)); }

    TServerState State;
};

std::string ReadFile(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

void WriteFile(const QString& name, const std::string& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EUserError& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// Short time-outs for every download of a test.
class TShortLimits {
public:
    TShortLimits()
        : FOld(DownloadLimits())
    {
        DownloadLimits() = {2, 100, 1};
    }
    ~TShortLimits() { DownloadLimits() = FOld; }

private:
    TDownloadLimits FOld;
};

class HttpDownload : public ::testing::Test {
protected:
    TLoopbackServer Server;
    TShortLimits Limits;
    QTemporaryDir Dir;
};

QString DataDir() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarvell/"); }

} // namespace

TEST(Download, StripUrlCredentials)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@host.example/path/file.xml?key=1&pw=2", "http://host.example/path/file.xml"},
        {"http://user:p@ss@host.example/a", "http://host.example/a"},  // "@" in the password
        {"https://host.example/mail@box/file?x=@", "https://host.example/mail@box/file"},
        {"http://host.example", "http://host.example"},
        {"http://u@host.example:8080?q", "http://host.example:8080"},
        {"host.example/path", "host.example/path"},
    };
    for (const auto& [address, shown] : cases)
        EXPECT_EQ(StripUrlCredentials(QString::fromLatin1(address)), QString::fromLatin1(shown)) << address;
}

TEST(Download, MinimalVersion)
{
    const TFileVersionNumbers program{5, 2, 0, 212};
    EXPECT_NO_THROW(CheckMinimalVersion(QStringLiteral("5.2"), program));
    EXPECT_NO_THROW(CheckMinimalVersion(QStringLiteral("5.1.9.999"), program));
    EXPECT_NO_THROW(CheckMinimalVersion(QStringLiteral("5.2.0.212"), program));
    EXPECT_EQ(ErrorOf([&] { CheckMinimalVersion(QStringLiteral("5.3"), program); }),
              QStringLiteral("The selected site is not supported by this version Tarvell. You need to update to a newer "
                             "version of Tarvell (minimal version 5.3) to use this site"));
    EXPECT_THROW(CheckMinimalVersion(QStringLiteral("5.2.0.213"), program), EUserError);
    EXPECT_THROW(CheckMinimalVersion(QStringLiteral("5.x"), program), EConvertError);

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(QStringLiteral("<pois><tarvell><version>999.0</version></tarvell></pois>")));
    EXPECT_THROW(CheckSiteXmlVersion(doc), EUserError);
    ASSERT_TRUE(doc.LoadXml(QStringLiteral("<pois/>")));
    EXPECT_NO_THROW(CheckSiteXmlVersion(doc));
}

TEST(Download, LoadXmlDocumentAndLocalCatalogue)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("site.xml"));
    WriteFile(good, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><pois><poi>Caf\xC3\xA9</poi></pois>");
    EXPECT_EQ(LoadXmlDocument(good)->SelectSingleNode(QStringLiteral("pois/poi")).Text(), QStringLiteral("Caf\u00e9"));
    const QString fileLocation = QStringLiteral("FILE://") + good;
    EXPECT_EQ(DownloadXmlDocument(fileLocation, false)->DocumentElement().NodeName(), QStringLiteral("pois"));
    EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("FILE___") + good.mid(1).replace(QChar('/'), QChar('_'))));

    const QString missing = dir.filePath(QStringLiteral("none.xml"));
    EXPECT_EQ(ErrorOf([&] { LoadXmlDocument(missing); }), QStringLiteral("File %1 not found").arg(missing));
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    for (const char* text : {"<pois>", "<?xml version=\"1.0\"?><!-- no element -->"}) {
        WriteFile(bad, text);
        EXPECT_EQ(ErrorOf([&] { LoadXmlDocument(bad); }), QStringLiteral("Invalid xml")) << text;
    }
}

TEST_F(HttpDownload, ToFileReplacesOnlyAfterACompleteSuccess)
{
    struct TCase {
        const char* Path;
        const char* Body;  // null: the download fails
    };
    const TCase cases[] = {
        {"/ok.txt", "hello"},     {"/redirect", "hello"}, {"/with space.txt", "spaced"}, {"/missing", nullptr},
        {"/error", nullptr},      {"/short", nullptr},    {"/auth.txt", nullptr},        {"/nothing-here", nullptr},
        {"/to-file", nullptr},  // redirects go to web addresses only
    };
    const QString target = Dir.filePath(QStringLiteral("target.txt"));
    for (const TCase& c : cases) {
        WriteFile(target, "previous");
        const QString url = Server.Url(c.Path);
        const QString error = ErrorOf([&] { DownloadToFile(url, target); });
        if (c.Body) {
            EXPECT_EQ(error, QStringLiteral("no error")) << c.Path;
            EXPECT_EQ(ReadFile(target), c.Body) << c.Path;
        } else {
            EXPECT_EQ(error, QStringLiteral("Unable to download %1").arg(url)) << c.Path;
            EXPECT_EQ(ReadFile(target), "previous") << c.Path;
        }
    }
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("target.txt")});
}

TEST_F(HttpDownload, CredentialsAreSentButNeverShown)
{
    const QString target = Dir.filePath(QStringLiteral("auth.txt"));
    QString url = Server.Url("/auth.txt").replace(QStringLiteral("http://"), QStringLiteral("http://user:p%40ss@"));
    DownloadToFile(url, target);
    EXPECT_EQ(ReadFile(target), "secret");

    url = Server.Url("/missing?token=abc").replace(QStringLiteral("http://"), QStringLiteral("http://user:p@ss@"));
    const QString error = ErrorOf([&] { DownloadToFile(url, target); });
    EXPECT_EQ(error, QStringLiteral("Unable to download %1").arg(Server.Url("/missing")));
}

TEST_F(HttpDownload, CancelAndStallFailAndKeepThePreviousFile)
{
    const QString target = Dir.filePath(QStringLiteral("slow.txt"));
    WriteFile(target, "previous");
    int calls = 0;
    bool sawBegin = false;
    const TDownloadProgressEvent cancelOnData = [&](uint64_t progress, uint64_t, TUrlDownloadStatus status,
                                                    const QString& text, bool& cancel) {
        ++calls;
        sawBegin = sawBegin || status == TUrlDownloadStatus::dsBeginDownloadData;
        EXPECT_FALSE(text.contains(QStringLiteral("@")));
        if (progress > 0)
            cancel = true;
    };
    EXPECT_EQ(ErrorOf([&] { DownloadToFile(Server.Url("/slow"), target, cancelOnData); }),
              QStringLiteral("Unable to download %1").arg(Server.Url("/slow")));
    EXPECT_TRUE(sawBegin);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(ReadFile(target), "previous");

    const TDownloadProgressEvent cancelAtOnce = [&](uint64_t, uint64_t, TUrlDownloadStatus, const QString&, bool& cancel) {
        cancel = true;
    };
    EXPECT_THROW(DownloadToFile(Server.Url("/ok.txt"), target, cancelAtOnce), EUserError);
    EXPECT_EQ(ReadFile(target), "previous");

    // A body that stops flowing ends at the low-speed limit.
    EXPECT_THROW(DownloadToFile(Server.Url("/stall"), target), EUserError);
    EXPECT_EQ(ReadFile(target), "previous");
}

TEST_F(HttpDownload, CacheRevalidatesAndKeepsItsCopyOnFailure)
{
    const QString url = Server.Url("/cached.xml");
    const QString cacheName = DownloadToCacheFile(url);
    EXPECT_TRUE(cacheName.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                     QStringLiteral("/Tarvell/http/")));
    EXPECT_TRUE(cacheName.endsWith(QStringLiteral(".xml")));
    EXPECT_EQ(ReadFile(cacheName), "v1");

    // A 304 leaves the file and its time alone.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(cacheName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(DownloadToCacheFile(url), cacheName);
    EXPECT_EQ(Server.State.CachedConditionalHits, 1);
    EXPECT_EQ(QFileInfo(cacheName).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    TMemoryStream stream;
    const QDateTime cachedTime = DownloadToStream(url, stream, false);
    EXPECT_EQ(stream.Data(), "v1");
    EXPECT_LE(std::abs(cachedTime.secsTo(old)), 2);
    EXPECT_EQ(cachedTime.time().second() % 2, 0);

    {
        std::lock_guard<std::mutex> guard(Server.State.Lock);
        Server.State.CachedBody = "v2";
        Server.State.CachedETag = "\"v2\"";
    }
    EXPECT_EQ(DownloadToString(url, false), "v2");
    EXPECT_EQ(ReadFile(cacheName), "v2");

    Server.State.CachedStatus = 500;
    EXPECT_THROW(DownloadToCacheFile(url), EUserError);
    EXPECT_EQ(ReadFile(cacheName), "v2");

    // Directly: no cache involved, the time of the call.
    const QDateTime before = QDateTime::currentDateTime();
    TMemoryStream direct;
    direct.Write("x");
    const QDateTime when = DownloadToStream(Server.Url("/ok.txt"), direct, true);
    EXPECT_EQ(direct.Data(), "xhello");
    EXPECT_GE(when.toMSecsSinceEpoch(), before.toMSecsSinceEpoch());
    EXPECT_THROW(DownloadToStream(Server.Url("/short"), direct, true), EUserError);
    EXPECT_EQ(direct.Data(), "xhello");
}

TEST_F(HttpDownload, CatalogueLocalCopySurvivesAFailedFetch)
{
    for (const bool direct : {true, false}) {
        Server.State.CatalogStatus = 200;
        const QString url = Server.Url("/catalog.xml");
        const QString localCopy = LocationToLocalFile(url);
        EXPECT_TRUE(localCopy.startsWith(DataDir() + QStringLiteral("127.0.0.1_%1_catalog~").arg(Server.Port)));
        QFile::remove(localCopy);
        const std::unique_ptr<TXmlDocument> doc = DownloadXmlDocument(url, direct);
        EXPECT_NO_THROW(CheckSiteXmlVersion(*doc));
        const std::string copy = ReadFile(localCopy);
        EXPECT_EQ(copy, Server.State.CatalogBody) << direct;

        Server.State.CatalogStatus = 404;
        EXPECT_EQ(ErrorOf([&] { DownloadXmlDocument(url, direct); }), QStringLiteral("Unable to download %1").arg(url));
        EXPECT_EQ(ReadFile(localCopy), copy) << direct;
    }
    Server.State.CatalogStatus = 200;
    Server.State.CatalogBody = "<pois>";
    EXPECT_EQ(ErrorOf([&] { DownloadXmlDocument(Server.Url("/catalog.xml"), true); }), QStringLiteral("Invalid xml"));
}

TEST_F(HttpDownload, WebLocationsGoThroughTheCache)
{
    InstallWebLocationHandler();
    EXPECT_TRUE(LocationExists(Server.Url("/cached.xml")));
    EXPECT_FALSE(LocationExists(Server.Url("/missing")));
    EXPECT_EQ(LoadTextFromLocation(Server.Url("/cached.xml")), "v1");
    // The read tests existence first: both are revalidations of the copy the first test cached.
    EXPECT_EQ(Server.State.CachedHits, 3);
    EXPECT_EQ(Server.State.CachedConditionalHits, 2);
    EXPECT_EQ(LoadXmlDocument(Server.Url("/catalog.xml"))->DocumentElement().NodeName(), QStringLiteral("pois"));
    EXPECT_EQ(ErrorOf([&] { LoadXmlDocument(Server.Url("/missing")); }),
              QStringLiteral("File %1 not found").arg(Server.Url("/missing")));
    SetWebLocationHandler(nullptr);
}

TEST_F(HttpDownload, LimitedAnswersComeStraightFromTheSite)
{
    {
        std::lock_guard<std::mutex> guard(Server.State.Lock);
        Server.State.CachedBody = std::string(1000, 'a');
    }
    const QString url = Server.Url("/cached.xml");
    EXPECT_EQ(DownloadToStringLimited(url, 1000), std::string(1000, 'a'));
    EXPECT_EQ(DownloadToStringLimited(url, 1000), std::string(1000, 'a'));
    EXPECT_EQ(Server.State.CachedHits, 2);
    EXPECT_EQ(Server.State.CachedConditionalHits, 0) << "never revalidated, never answered from the cache";
    EXPECT_EQ(ErrorOf([&] { DownloadToStringLimited(url, 999); }),
              QStringLiteral("The answer of %1 is larger than 999 bytes").arg(url));
    EXPECT_EQ(ErrorOf([&] { DownloadToStringLimited(Server.Url("/missing"), 999); }),
              QStringLiteral("Unable to download %1").arg(Server.Url("/missing")));
}

namespace {

// The files of the HTTP cache and their bytes.
int64_t CacheBytes(QStringList* names = nullptr)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tarvell/http");
    int64_t total = 0;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        total += info.size();
        if (names)
            *names << info.fileName();
    }
    return total;
}

// The most memory the process has held so far.
long PeakMemoryKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void ClearCache()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tarvell/http");
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir + QChar('/') + name);
}

} // namespace

// An answer that never ends, sent as fast as the loopback goes with a length, without one
// (the connection's end would end it) and chunked, stops at the cap of every routine: the
// message names the cap, the file it would replace, the stream and the cache keep nothing of
// it, and the server sent little more than the cap (nothing piles up in memory).
TEST_F(HttpDownload, EndlessAnswersStopAtTheirCap)
{
    THostileHttp hostile;
    const long peakBefore = PeakMemoryKiB();
    const uint64_t cap = 512 * 1024;
    const TDownloadLimits old = DownloadLimits();
    DownloadLimits().MaxPoiFileSize = cap;  // the cap of a call that names none
    const QString target = Dir.filePath(QStringLiteral("target.asc"));
    ClearCache();
    for (const char* path : {"/endless/length", "/endless/nolength", "/endless/chunked"}) {
        const QString url = hostile.Url(path);
        const QString tooLarge = QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url).arg(cap);
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"file", [&] { DownloadToFile(url, target); }},
            {"cache file", [&] { DownloadToCacheFile(url, {}, cap); }},
            {"direct stream", [&] {
                 TMemoryStream stream;
                 stream.Write("kept");
                 try {
                     DownloadToStream(url, stream, true, {}, cap);
                 } catch (...) {
                     EXPECT_EQ(stream.Data(), "kept");
                     throw;
                 }
             }},
            {"cached string", [&] { DownloadToString(url, false, {}, cap); }},
            {"catalogue", [&] {
                 DownloadLimits().MaxCatalogueSize = cap;
                 DownloadXmlDocument(url, false);
             }},
        };
        for (const auto& [what, call] : calls) {
            WriteFile(target, "previous");
            hostile.Sent = 0;
            EXPECT_EQ(ErrorOf(call), tooLarge) << path << " " << what;
            EXPECT_EQ(ReadFile(target), "previous") << path << " " << what;
            EXPECT_EQ(CacheBytes(), 0) << path << " " << what;
            // What the socket buffers held beside the cap, not the server's quarter gigabyte.
            EXPECT_LT(hostile.Sent, cap + 32 * 1024 * 1024) << path << " " << what;
        }
    }
    // The process's high-water mark: a quarter gigabyte held even once would show.
    EXPECT_LT(PeakMemoryKiB() - peakBefore, 64 * 1024);
    DownloadLimits() = old;
}

namespace {

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

// An endless answer against the real cap of a POI file (1 GiB), directly and through the cache:
// it goes to the disk as it arrives, so the process's high-water mark (reset before each, and
// read from the system) grows by less than 64 MiB, the answer is refused at the cap, and nothing
// of it stays in the cache folder.
TEST_F(HttpDownload, EndlessAnswerAtTheRealCapCostsNoMemory)
{
    THostileHttp hostile;
    const uint64_t cap = DownloadLimits().MaxPoiFileSize;
    ASSERT_EQ(cap, uint64_t(1) << 30);
    hostile.Bound = cap + (256ull << 20);
    ClearCache();
    const QString url = hostile.Url("/endless/chunked");
    const QString tooLarge = QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url).arg(cap);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"direct stream", [&] {
             TMemoryStream stream;
             DownloadToStream(url, stream, true);
         }},
        {"through the cache", [&] {
             TMemoryStream stream;
             DownloadToStream(url, stream, false);
         }},
    };
    for (const auto& [what, call] : calls) {
        hostile.Sent = 0;
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        ASSERT_EQ(clear.write("5"), 1);  // resets VmHWM to what is resident now
        clear.close();
        const long before = StatusKiB("VmRSS:");
        ASSERT_GT(before, 0);
        EXPECT_EQ(ErrorOf(call), tooLarge) << what;
        const long peak = StatusKiB("VmHWM:");
        EXPECT_GE(hostile.Sent, cap) << what;
        EXPECT_LT(peak - before, 64 * 1024) << what << ": " << before << " KiB, peak " << peak << " KiB";
        EXPECT_EQ(CacheBytes(), 0) << what;
    }
}

// A 64 KiB gzip body inflating to 64 MiB is counted inflated: refused at the answers' real cap of
// 1 MiB, through the cache and directly, and nothing of it is cached.
TEST_F(HttpDownload, GzipBombIsRefusedInflated)
{
    THostileHttp hostile;
    ASSERT_LT(THostileHttp::Bomb().size(), size_t(256 * 1024));
    ClearCache();
    const QString url = hostile.Url("/bomb");
    const uint64_t cap = DownloadLimits().MaxAnswerSize;
    ASSERT_EQ(cap, uint64_t(1024 * 1024));
    const QString tooLarge = QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url).arg(cap);
    EXPECT_EQ(ErrorOf([&] { DownloadToString(url, false, {}, cap); }), tooLarge);
    EXPECT_EQ(ErrorOf([&] { DownloadToString(url, true, {}, cap); }), tooLarge);
    EXPECT_EQ(ErrorOf([&] { DownloadToCacheFile(url, {}, cap); }), tooLarge);
    EXPECT_EQ(CacheBytes(), 0);
    // Under a cap that holds it, it inflates whole.
    EXPECT_EQ(DownloadToString(url, true, {}, THostileHttp::BombSize), std::string(THostileHttp::BombSize, '\0'));
    EXPECT_EQ(hostile.Requests, 4);
}

// A request the site takes and never answers is asked about every 100 ms or so and ends as
// soon as the progress handler cancels, long before the site or a time-out would end it.
TEST_F(HttpDownload, CancelEndsARequestThatIsNeverAnswered)
{
    THostileHttp hostile;
    const TDownloadLimits old = DownloadLimits();
    DownloadLimits().LowSpeedTime = 30;
    const QString url = hostile.Url("/silent");
    const std::vector<std::pair<const char*, std::function<void(const TDownloadProgressEvent&)>>> calls = {
        {"file", [&](const TDownloadProgressEvent& p) { DownloadToFile(url, Dir.filePath(QStringLiteral("s")), p); }},
        {"cache", [&](const TDownloadProgressEvent& p) { DownloadToString(url, false, p, 1024); }},
        {"direct", [&](const TDownloadProgressEvent& p) { DownloadToString(url, true, p, 1024); }},
    };
    for (const auto& entry : calls) {
        const char* what = entry.first;
        int asked = 0;
        QElapsedTimer waited;
        const TDownloadProgressEvent progress = [&](uint64_t, uint64_t, TUrlDownloadStatus, const QString&, bool& cancel) {
            if (hostile.Waiting > 0 && !waited.isValid())
                waited.start();
            if (waited.isValid())
                ++asked;
            cancel = waited.isValid() && waited.elapsed() >= 500;
        };
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(ErrorOf([&] { entry.second(progress); }), QStringLiteral("Unable to download %1").arg(url)) << what;
        EXPECT_LT(clock.elapsed(), THostileHttp::SilentMs / 2) << what;
        EXPECT_GE(asked, 3) << what;
    }
    DownloadLimits() = old;
}

// Past its cap the cache loses its oldest files first, down to nine tenths of the cap; the copy
// just written stays, and a forgotten copy is gone with its validators.
TEST_F(HttpDownload, CacheIsPrunedOldestFirst)
{
    TLoopbackHttp blobs;
    blobs.Server.Get("/blob", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(3000, 'b'), "application/octet-stream");
    });
    blobs.Start();
    const auto url = [&blobs](int n) { return QStringLiteral("http://127.0.0.1:%1/blob?n=%2").arg(blobs.Port).arg(n); };
    const TDownloadLimits old = DownloadLimits();
    DownloadLimits().MaxCacheSize = 10000;
    ClearCache();
    QStringList names;
    for (int n = 0; n < 3; ++n)
        names << QFileInfo(DownloadToCacheFile(url(n))).fileName();
    EXPECT_EQ(CacheBytes(), 9000);
    // Written in this order, an hour apart: the clock's grain must not decide.
    const QString dir = QFileInfo(DownloadToCacheFile(url(0))).absolutePath();
    for (int n = 0; n < 3; ++n) {
        QFile file(dir + QChar('/') + names[n]);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600 * (n - 3)), QFileDevice::FileModificationTime));
    }
    names << QFileInfo(DownloadToCacheFile(url(3))).fileName();
    QStringList left;
    EXPECT_EQ(CacheBytes(&left), 9000);
    left.sort();
    QStringList kept = names.mid(1);
    kept.sort();
    EXPECT_EQ(left, kept);

    DropCachedCopy(url(3));
    left.clear();
    EXPECT_EQ(CacheBytes(&left), 6000);
    EXPECT_FALSE(left.contains(names[3]));
    DownloadLimits() = old;
    blobs.Stop();
}

namespace {

// A self-signed certificate for 127.0.0.1, made afresh for the test.
struct TSelfSigned {
    TSelfSigned()
    {
        Key = EVP_RSA_gen(2048);
        Cert = X509_new();
        X509_set_version(Cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Cert), 24 * 3600);
        X509_set_pubkey(Cert, Key);
        X509_NAME* name = X509_get_subject_name(Cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(Cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, Cert, Cert, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair {NID_subject_alt_name, "IP:127.0.0.1"}, std::pair {NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(Cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(Cert, Key, EVP_sha256());
    }
    ~TSelfSigned()
    {
        X509_free(Cert);
        EVP_PKEY_free(Key);
    }
    // The certificate as a PEM file, for the client's trust.
    void SaveTo(const QString& fileName) const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, Cert);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        WriteFile(fileName, std::string(data, size_t(size)));
        BIO_free(bio);
    }
    EVP_PKEY* Key = nullptr;
    X509* Cert = nullptr;
};

// An https server on 127.0.0.1 with that certificate: "/ok.txt" answers, "/down" redirects to
// the plain address given, "/up" to an https one on the same server.
class TTlsServer {
public:
    TTlsServer(const TSelfSigned& certificate, const QString& plainTarget)
        : Server(certificate.Cert, certificate.Key)
    {
        Server.Get("/ok.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
        const std::string down = plainTarget.toStdString();
        Server.Get("/down", [down](const httplib::Request&, httplib::Response& res) { res.set_redirect(down); });
        Server.Get("/up", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok.txt"); });
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        while (!Server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TTlsServer()
    {
        Server.stop();
        Thread.join();
    }
    QString Url(const char* path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(Port).arg(QLatin1String(path)); }

private:
    httplib::SSLServer Server;
    int Port = 0;
    std::thread Thread;
};

} // namespace

// A certificate the client does not trust: the message says so, with libcurl's words, and
// names the address without its password.
TEST_F(HttpDownload, ARefusedCertificateIsNamed)
{
    const TSelfSigned certificate;
    TTlsServer tls(certificate, Server.Url("/ok.txt"));
    const QString url = tls.Url("/ok.txt");
    QString withPassword = url;
    withPassword.replace(QStringLiteral("https://"), QStringLiteral("https://bob:s3cret@"));
    for (const bool direct : {true, false}) {
        const QString error = ErrorOf([&] { DownloadToString(withPassword, direct); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to download %1: the site's certificate was refused (").arg(url)))
            << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
    }
}

// Trusted, the same server answers, follows a redirect that stays on https, and refuses one to
// http with both addresses named; nothing of the refused answer is cached.
TEST_F(HttpDownload, ARedirectFromHttpsToHttpIsRefused)
{
    const TSelfSigned certificate;
    const QString trusted = Dir.filePath(QStringLiteral("ca.pem"));
    certificate.SaveTo(trusted);
    SetDownloadCaFileForTests(trusted);
    TTlsServer tls(certificate, Server.Url("/ok.txt"));
    ClearCache();
    EXPECT_EQ(DownloadToString(tls.Url("/ok.txt"), true), "secure");
    EXPECT_EQ(DownloadToString(tls.Url("/up"), false), "secure");
    for (const bool direct : {true, false}) {
        EXPECT_EQ(ErrorOf([&] { DownloadToString(tls.Url("/down"), direct); }),
            QStringLiteral("%1 redirected to %2, which is not encrypted: the download was refused")
                .arg(tls.Url("/down"), Server.Url("/ok.txt")));
    }
    const QString target = Dir.filePath(QStringLiteral("kept.txt"));
    WriteFile(target, "previous");
    EXPECT_NE(ErrorOf([&] { DownloadToFile(tls.Url("/down"), target); }), QString());
    EXPECT_EQ(ReadFile(target), "previous");
    // http to https and http to http are followed as before.
    EXPECT_EQ(DownloadToString(Server.Url("/redirect"), true), "hello");
    SetDownloadCaFileForTests(QString());
    QStringList names;
    CacheBytes(&names);
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(QStringLiteral(".part"))) << name.toStdString();
}

// Under a permissive umask the cache folder and its files, and the data folder with a
// catalogue's local copy, are the user's alone.
TEST_F(HttpDownload, CacheAndDataFoldersAreTheUsersAlone)
{
    const mode_t old = umask(0);
    const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tarvell");
    QDir(cacheDir).removeRecursively();
    ResetDataDirCache();
    QDir(DataDir()).removeRecursively();
    ResetDataDirCache();
    const QString cached = DownloadToCacheFile(Server.Url("/cached.xml"));
    DownloadXmlDocument(Server.Url("/catalog.xml"), false);
    DownloadToString(Server.Url("/ok.txt"), true);
    umask(old);
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(cacheDir), 0700);
    EXPECT_EQ(mode(cacheDir + QStringLiteral("/http")), 0700);
    EXPECT_EQ(mode(DataDir()), 0700);
    QStringList names;
    CacheBytes(&names);
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names)
        EXPECT_EQ(mode(cacheDir + QStringLiteral("/http/") + name), 0600) << name.toStdString();
    EXPECT_EQ(mode(cached), 0600);
}
