// Opens a local file through the editor's open routine and reports how much the peak resident
// memory grew, against the file's size: a file of zeros (512 MB by default) fails as an ov2 file
// after it has been read whole, so the figure is what holding the file costs.
//   tarvell-bench-open [FILE | megabytes]
#include "app/logic/uChildDocument.h"
#include "app/logic/uOpenFile.h"
#include "core/uGeneral.h"
#include "formats/uFormats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The kernel's count of a /proc/self/status line, in kB.
long long StatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// What the main window does, minus the windows: children are documents, questions are refused.
class THost final : public TOpenHost {
public:
    TChildDocument* NewChildDocument() override
    {
        return Children.emplace_back(std::make_unique<TChildDocument>()).get();
    }
    void DiscardChild(TChildDocument*) override { Children.pop_back(); }
    void SetChildIcon(TChildDocument*, const std::string&) override { }
    void ChildLoaded(TChildDocument*) override { }
    std::function<void(int)> BeginProgress() override { return {}; }
    void EndProgress() override { }
    bool ChooseFormat(const QString&, const QString&, const QString&, const QString&, QString&, bool&) override
    {
        return false;
    }
    std::vector<std::unique_ptr<TChildDocument>> Children;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    RegisterAllFormats();
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    bool isSize = false;
    const qint64 megabytes = argument.isEmpty() ? 512 : argument.toLongLong(&isSize);
    QString path = QFileInfo(argument).absoluteFilePath();
    if (argument.isEmpty() || isSize) {
        path = home.filePath(QStringLiteral("zeros.ov2"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(megabytes << 20)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
    }
    const qint64 size = QFileInfo(path).size();
    const long long before = StatusKb("VmHWM:");
    QElapsedTimer clock;
    clock.start();
    THost host;
    QString outcome = QStringLiteral("opened");
    try {
        TOpenFile::Open(host, path, nullptr, false, QString());
    } catch (const ETarvellError& e) {
        outcome = e.Message();
    }
    const qint64 elapsed = clock.elapsed();
    const long long growth = StatusKb("VmHWM:") - before;
    std::printf("%lld-byte file: %s after %lld ms; peak resident growth %lld kB = %.3f x the file\n",
        static_cast<long long>(size), qPrintable(outcome), static_cast<long long>(elapsed), growth,
        size ? double(growth) * 1024 / double(size) : 0.0);
    return 0;
}
