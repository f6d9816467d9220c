// The HTML map window.
#include "maps/fMapEmbedHtml.h"

#include "app/windowbase/uDialogs.h"
#include "core/uGeneral.h"
#include "core/uSettings.h"
#include "model/uModel.h"
#include "plugins/loader/PluginUtils.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace {

class TMapTexts {
    Q_DECLARE_TR_FUNCTIONS(fMapEmbedHtml)
};

// The browser, or in its place a plain message when the web engine cannot start or its page
// process ended: the program runs on either way.
class TWebEngineMapView : public THtmlMapView {
public:
    explicit TWebEngineMapView(QWidget* parent)
        : FBox(new QWidget(parent))
        , FPages(new QStackedLayout(FBox))
        , FMessage(new QPlainTextEdit(FBox))
    {
        FBox->setObjectName(QStringLiteral("WebBrowser1"));
        // Plain text the user can copy, its long variable name broken where the pane ends.
        FMessage->setObjectName(QStringLiteral("meWebEngineMessage"));
        FMessage->setReadOnly(true);
        FMessage->setFrameShape(QFrame::NoFrame);
        FMessage->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        FMessage->viewport()->setAutoFillBackground(false);
        FPages->addWidget(FMessage);
        const QString refusal = WebEngineRefusal();
        if (!refusal.isEmpty()) {
            FMessage->setPlainText(refusal);
            return;
        }
        FView = new QWebEngineView(FBox);
        FView->setContextMenuPolicy(Qt::NoContextMenu);
        FPages->addWidget(FView);
        FPages->setCurrentWidget(FView);
        FEnded = QObject::connect(FView->page(), &QWebEnginePage::renderProcessTerminated, FMessage,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) { Ended(status, code); });
    }
    // The widgets outlive this object a moment (their window deletes them).
    ~TWebEngineMapView() override { QObject::disconnect(FEnded); }
    QWidget* Widget() override { return FBox; }
    // The page keeps its name, so setUrl alone would not load the new content. After its process
    // ended the page starts a new one.
    void Load(const QUrl& url) override
    {
        if (!FView)
            return;
        FPages->setCurrentWidget(FView);
        if (FView->url() == url)
            FView->reload();
        else
            FView->setUrl(url);
    }

private:
    void Ended(QWebEnginePage::RenderProcessTerminationStatus status, int code)
    {
        if (status == QWebEnginePage::NormalTerminationStatus)
            return;
        QString why;
        switch (status) {
        case QWebEnginePage::AbnormalTerminationStatus:
            why = TMapTexts::tr("it ended with exit code %1").arg(code);
            break;
        case QWebEnginePage::CrashedTerminationStatus:
            why = TMapTexts::tr("it crashed");
            break;
        default:
            why = TMapTexts::tr("it was killed");
            break;
        }
        FMessage->setPlainText(TMapTexts::tr("The web engine's page process ended: %1. The map is shown again when its "
                                        "page is loaded again (for example when another POI is chosen).")
                              .arg(why));
        FPages->setCurrentWidget(FMessage);
    }

    QWidget* FBox;
    QStackedLayout* FPages;
    QPlainTextEdit* FMessage;
    QWebEngineView* FView = nullptr;
    QMetaObject::Connection FEnded;
};

THtmlMapViewFactory& Factory()
{
    static THtmlMapViewFactory factory;
    return factory;
}

// Per process and private to the user: another program cannot put its page in our place.
QTemporaryDir& PageFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarvell-map-XXXXXX"));
    return folder;
}

// Where Qt looks for its helper: the variable's path, beside the program, among Qt's programs.
bool WebEngineHelperFound()
{
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH"))
        return true;
    const QString name = QStringLiteral("/QtWebEngineProcess");
    for (const QString& folder :
        { QCoreApplication::applicationDirPath(), QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) })
        if (QFileInfo(folder + name).isExecutable())
            return true;
    return false;
}

} // namespace

QString WebEngineRefusal(bool root, const QByteArray& disableSandbox, const QByteArray& chromiumFlags, bool helperFound)
{
    if (!helperFound)
        return TMapTexts::tr("The web map cannot be shown: the web engine's helper program QtWebEngineProcess was "
                             "not found.");
    const bool noSandbox = (!disableSandbox.isEmpty() && disableSandbox != "0")
        || QString::fromLocal8Bit(chromiumFlags).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QStringLiteral("--no-sandbox"));
    if (root && !noSandbox)
        return TMapTexts::tr("The web map cannot be shown: the web engine does not run as root with its sandbox "
                             "on. Run Tarvell as another user, or start it with the environment variable "
                             "QTWEBENGINE_DISABLE_SANDBOX=1 to run the web engine without its sandbox.");
    return QString();
}

QString WebEngineRefusal()
{
    return WebEngineRefusal(geteuid() == 0, qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
        WebEngineHelperFound());
}

void SetHtmlMapViewFactory(THtmlMapViewFactory factory) { Factory() = std::move(factory); }

QString TfmMapEmbedHtml::PageFileName()
{
    if (!PageFolder().isValid())
        throw EUserError(TMapTexts::tr("No temporary folder for the map page could be created"));
    return PageFolder().filePath(QLatin1String(HtmlMapPageName));
}

TfmMapEmbedHtml::TfmMapEmbedHtml(TEntries& source, QWidget* owner)
    : TMapForm(source, owner)
{
    setObjectName(QStringLiteral("fmMapEmbedHtml"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    ToolBar1 = new QToolBar(central);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    acZoomIn = new QAction(this);
    acZoomIn->setObjectName(QStringLiteral("acZoomIn"));
    acZoomIn->setIcon(MapPicture("zoom-in"));
    acZoomOut = new QAction(this);
    acZoomOut->setObjectName(QStringLiteral("acZoomOut"));
    acZoomOut->setIcon(MapPicture("zoom-out"));
    laZoomLevel = new QLabel(QStringLiteral("10"), ToolBar1);
    laZoomLevel->setObjectName(QStringLiteral("laZoomLevel"));
    laZoomLevel->setAlignment(Qt::AlignCenter);
    // The plug-in's value text, shown as it stands.
    laZoomLevel->setTextFormat(Qt::PlainText);
    laZoomLevel->setMinimumWidth(28);
    ToolBar1->addAction(acZoomIn);
    ToolBar1->addWidget(laZoomLevel);
    ToolBar1->addAction(acZoomOut);
    ToolBar1->hide();
    connect(acZoomIn, &QAction::triggered, this, [this] { RunCommand(this, [this] { acZoomInExecute(); }); });
    connect(acZoomOut, &QAction::triggered, this, [this] { RunCommand(this, [this] { acZoomOutExecute(); }); });
    layout->addWidget(ToolBar1);
    FView = Factory() ? Factory()(central) : std::make_unique<TWebEngineMapView>(central);
    WebBrowser1 = FView.get();
    layout->addWidget(FView->Widget(), 1);
    Retranslate();
}

TfmMapEmbedHtml::~TfmMapEmbedHtml() = default;

void TfmMapEmbedHtml::Retranslate()
{
    acZoomIn->setText(tr("Zoom in"));
    acZoomOut->setText(tr("Zoom out"));
}

void TfmMapEmbedHtml::SetMapPlugin(TPluginHtmlEmbed* plugin)
{
    FPlugin = plugin;
    FZoomParam = -1;
    ToolBar1->hide();
    if (!plugin)
        return;
    for (int i = 0, n = plugin->GetParamCount(); i < n; ++i)
        if (plugin->GetParamType(i) == 3) {
            FZoomParam = i;
            break;
        }
    if (FZoomParam >= 0) {
        laZoomLevel->setText(plugin->GetParamValue(FZoomParam));
        ToolBar1->show();
    }
}

void TfmMapEmbedHtml::ShowEntries()
{
    if (!FPlugin)
        return;
    TEntries& entries = Entries();
    const int count = std::min(FPlugin->GetMaxPois(), entries.Count());
    FPlugin->Init(count);
    const bool current = CurrentIndex >= 0 && CurrentIndex < entries.Count();
    const int precision = CoordinatePrecision();
    int k = 0;
    if (current && k < count) {
        const TEntry& entry = entries[CurrentIndex];
        FPlugin->SetPoi(k++, entry.GetLongitude(precision), entry.GetLatitude(precision), entry.GetDescription());
    }
    for (int i = 0; i < entries.Count() && k < count; ++i) {
        if (current && i == CurrentIndex)
            continue;
        const TEntry& entry = entries[i];
        FPlugin->SetPoi(k++, entry.GetLongitude(precision), entry.GetLatitude(precision), entry.GetDescription());
    }
    const std::string page = FPlugin->GetHtml();
    if (page.empty())
        return;
    const QString fileName = PageFileName();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(page.data(), qint64(page.size())) != qint64(page.size())
        || !file.commit())
        throw EUserError(tr("The map page %1 could not be written: %2").arg(fileName, file.errorString()));
    FView->Load(QUrl::fromLocalFile(fileName));
}

void TfmMapEmbedHtml::Zoom(int step)
{
    if (!FPlugin || FZoomParam < 0)
        return;
    const qint64 value = qint64(ParamInteger(FPlugin->GetParamValue(FZoomParam))) + step;
    const qint64 limit = ParamInteger(step > 0 ? FPlugin->GetParamMax(FZoomParam) : FPlugin->GetParamMin(FZoomParam));
    if (step > 0 ? value > limit : value < limit)
        return;
    FPlugin->SetParamValue(FZoomParam, QString::number(value));
    laZoomLevel->setText(QString::number(value));
}

void TfmMapEmbedHtml::acZoomInExecute() { Zoom(1); }

void TfmMapEmbedHtml::acZoomOutExecute() { Zoom(-1); }
