// The rich hint of a glow button.
#include "ui/AdvHintInfo.h"

#include <QTextDocument>

QString PlainHintText(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    if (!lines.contains(QChar('\n')) && !Qt::mightBeRichText(lines))
        return lines;
    return Qt::convertFromPlainText(lines, Qt::WhiteSpaceNormal);
}

void TAdvHintInfo::Assign(const TAdvHintInfo* source)
{
    if (!source || source == this)
        return;
    Title = source->Title;
    FNotes = source->FNotes;
    ShowHelp = source->ShowHelp;
    FPicture.Assign(&source->FPicture);
    WideTitle = source->WideTitle;
    WideNotes = source->WideNotes;
}
