// Reads a form for the classes of its widgets and the text formats of its labels.
#include "scripting/formtextformats.h"

#include <QXmlStreamReader>

FormTextFormats::FormTextFormats(const QByteArray& baForm)
{
    QXmlStreamReader reader(baForm);
    QList<QString> lOpen;       // names of the open elements
    QList<int> lWidgets;        // ordinals of the open widgets
    QString strProperty;        // the open property of a widget
    QString strCustomClass;     // the class of the open <customwidget>
    QString strText;
    while (!reader.atEnd() && !reader.hasError()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString strName = reader.name().toString();
            const QString strParent = lOpen.isEmpty() ? QString() : lOpen.constLast();
            if (strName == QLatin1String("widget")) {
                lWidgets.append(int(m_lWidgets.size()));
                m_lWidgets.append(WidgetFormat{reader.attributes().value(QLatin1String("class")).toString(), {}});
            } else if (strName == QLatin1String("property") && strParent == QLatin1String("widget")) {
                strProperty = reader.attributes().value(QLatin1String("name")).toString();
            }
            lOpen.append(strName);
            strText.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            strText += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QString strName = lOpen.isEmpty() ? QString() : lOpen.takeLast();
            const QString strParent = lOpen.isEmpty() ? QString() : lOpen.constLast();
            if (strName == QLatin1String("widget") && !lWidgets.isEmpty()) {
                lWidgets.removeLast();
            } else if (strName == QLatin1String("property")) {
                strProperty.clear();
            } else if (strName == QLatin1String("enum") && strParent == QLatin1String("property")
                       && strProperty == QLatin1String("textFormat") && !lWidgets.isEmpty()) {
                // "Qt::MarkdownText" or "Qt::TextFormat::MarkdownText"
                m_lWidgets[lWidgets.constLast()].strTextFormat = strText.trimmed().section(QLatin1String("::"), -1);
            } else if (strParent == QLatin1String("customwidget")) {
                if (strName == QLatin1String("class"))
                    strCustomClass = strText.trimmed();
                else if (strName == QLatin1String("extends") && !strCustomClass.isEmpty())
                    m_hashExtends.insert(strCustomClass, strText.trimmed());
            }
            strText.clear();
            break;
        }
        default:
            break;
        }
    }
}

bool FormTextFormats::isA(const QString& strClass, QStringView strQtClass) const
{
    QString strNow = strClass;
    // A promoted class names the class it extends; a chain of them ends at a Qt class (or loops: bounded).
    for (int i = 0; i < 64 && !strNow.isEmpty(); ++i) {
        if (strNow == strQtClass)
            return true;
        strNow = m_hashExtends.value(strNow);
    }
    return false;
}

FormTextFormats::Shown FormTextFormats::shownAs(int iWidget, QStringView strProperty) const
{
    // Tool tips and "What's this" texts of anything are shown as rich text when they look like it.
    if (strProperty == QLatin1String("toolTip") || strProperty == QLatin1String("whatsThis"))
        return Shown::MaybeRichText;
    if (iWidget < 0 || iWidget >= m_lWidgets.size())
        return Shown::Plain;
    const WidgetFormat& widget = m_lWidgets.at(iWidget);
    if (strProperty == QLatin1String("text") && isA(widget.strClass, u"QLabel")) {
        if (widget.strTextFormat == QLatin1String("PlainText"))
            return Shown::Plain;
        if (widget.strTextFormat == QLatin1String("RichText"))
            return Shown::RichText;
        if (widget.strTextFormat == QLatin1String("MarkdownText"))
            return Shown::Markdown;
        return Shown::MaybeRichText;
    }
    if (isA(widget.strClass, u"QTextEdit") || isA(widget.strClass, u"QTextBrowser")) {
        if (strProperty == QLatin1String("html"))
            return Shown::RichText;
        if (strProperty == QLatin1String("markdown"))
            return Shown::Markdown;
    }
    return Shown::Plain;
}
