// Walks a form's XML, reads every file it names through the regular-file reader and names copies instead.
#include "scripting/formfilecopies.h"

#include "app/regularfile.h"
#include "scripting/richtextfilenames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// These are the eight state elements of an iconset: normal, disabled, active and selected, each
// off or on. The text of each names a picture file.
bool isIconState(QStringView strName)
{
    static const QStringList lStates = {
        QStringLiteral("normaloff"),   QStringLiteral("normalon"),  QStringLiteral("disabledoff"),
        QStringLiteral("disabledon"),  QStringLiteral("activeoff"), QStringLiteral("activeon"),
        QStringLiteral("selectedoff"), QStringLiteral("selectedon")};
    return lStates.contains(strName);
}

// The first non-null capture of groups 1 to 3: a value in double, single or no quotes.
int quotedGroup(const QRegularExpressionMatch& match)
{
    // The alternatives of the pattern are exclusive, so at most one group takes part in a match.
    // For url("a.png") this returns 1; for url(a.png) it returns 3.
    for (int i = 1; i <= 3; ++i) {
        if (match.capturedStart(i) >= 0)
            return i;
    }
    return 0;
}

// Replaces the value captured in each match of re by fnReplace(value).
template<typename Replace>
QString replaceQuoted(const QString& strText, const QRegularExpression& re, Replace fnReplace)
{
    // Only the captured value is swapped, while the quotes and the "url(" and ")" around it are
    // copied as they stand. For "x url('a.png') y" with a.png mapped to /t/0.png, the result is "x
    // url('/t/0.png') y". iDone marks the end of the last value replaced.
    QString strResult;
    qsizetype iDone = 0;
    for (QRegularExpressionMatchIterator it = re.globalMatch(strText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int iGroup = quotedGroup(match);
        if (iGroup == 0)
            continue;
        strResult += QStringView(strText).mid(iDone, match.capturedStart(iGroup) - iDone);
        strResult += fnReplace(match.captured(iGroup));
        iDone = match.capturedEnd(iGroup);
    }
    // iDone stays 0 only when nothing was replaced, because every value comes after "url(". In
    // that case the input is returned as it is.
    if (iDone == 0)
        return strText;
    strResult += QStringView(strText).mid(iDone);
    return strResult;
}

QString sizeText(qint64 iBytes)
{
    // Whole MiB, rounded down: 64 * 1024 * 1024 bytes gives "64 MiB".
    return QStringLiteral("%1 MiB").arg(iBytes / (1024 * 1024));
}

} // namespace

FormFileCopies::FormFileCopies() = default;
FormFileCopies::~FormFileCopies() = default;

// Only the base directory and the refusal text are reset here. m_copies and m_iTotalBytes carry
// over between calls on the same object, so the limits cover all forms passed through it. The
// formats are read in a separate first pass before the copy.
bool FormFileCopies::redirect(QByteArray& baForm, const QDir& dirBase, QString* pstrWhy)
{
    m_dirBase = dirBase;
    m_strRefused.clear();
    const FormTextFormats formats(baForm);
    QXmlStreamReader reader(baForm);
    QByteArray baOut;
    QXmlStreamWriter writer(&baOut);
    struct Element
    {
        QString strName;
        QString strProperty; // for a property or attribute and its children: its name
        // Elements are numbered by the same count of <widget> elements in document order that
        // FormTextFormats uses, so shownAs receives the matching ordinal.
        int iWidget = -1;    // a widget: its ordinal; a property: that of the widget it belongs to, else -1
    };
    QList<Element> lOpen;
    int iWidgets = 0;
    TextKind kind = TextKind::None;
    QString strText;
    bool bChanged = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // When the XML is not well formed, the function returns early and baForm keeps its input;
        // the partial baOut is dropped.
        if (reader.hasError())
            return true;
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            // An icon set with state elements has no name of its own: its text is spacing.
            if (kind == TextKind::LegacyIcon)
                writer.writeCharacters(strText);
            const QString strName = reader.name().toString();
            const Element parent = lOpen.isEmpty() ? Element() : lOpen.constLast();
            // A child inherits the property name of its parent, so a <string> inside <property
            // name="styleSheet"> is known by that name.
            Element element{strName, parent.strProperty, -1};
            if (strName == QLatin1String("widget")) {
                element.strProperty.clear();
                element.iWidget = iWidgets++;
            } else if (strName == QLatin1String("property") || strName == QLatin1String("attribute")) {
                element.strProperty = reader.attributes().value(QLatin1String("name")).toString();
                // A property gets a widget ordinal only when it sits directly inside <widget>. A
                // property of an item or an action gets -1, and shownAs treats it as plain text
                // unless it is a tool tip or a "What's this" text.
                element.iWidget = parent.strName == QLatin1String("widget") ? parent.iWidget : -1;
            } else if (parent.strName != QLatin1String("widget")) {
                // Any other direct child of a widget keeps -1. Deeper elements inherit the ordinal
                // of their parent.
                element.iWidget = parent.iWidget;
            }
            lOpen.append(element);
            // The start tag is written at once. The text of a watched element is held back and
            // written at its end tag.
            writer.writeCurrentToken(reader);
            const bool bOfProperty =
                parent.strName == QLatin1String("property") || parent.strName == QLatin1String("attribute");
            // Here parent is the property, so parent.iWidget is the ordinal of the widget that
            // owns it.
            if (strName == QLatin1String("pixmap") || (parent.strName == QLatin1String("iconset") && isIconState(strName)))
                kind = TextKind::Path;
            else if (strName == QLatin1String("iconset"))
                kind = TextKind::LegacyIcon;
            else if (strName == QLatin1String("string") && parent.strName == QLatin1String("url"))
                kind = TextKind::Url;
            else if (strName == QLatin1String("string") && bOfProperty && element.strProperty == QLatin1String("styleSheet"))
                kind = TextKind::StyleSheet;
            else if (strName == QLatin1String("string") && bOfProperty)
                kind = textKind(formats.shownAs(parent.iWidget, element.strProperty));
            else
                kind = TextKind::None;
            strText.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            if (kind != TextKind::None)
                strText += reader.text();
            else
                writer.writeCurrentToken(reader);
            break;
        case QXmlStreamReader::EndElement:
            // A single refused file aborts the whole form: the function returns false and baForm
            // is left as it was given.
            if (kind != TextKind::None) {
                const QString strNew = redirectText(kind, strText);
                if (!m_strRefused.isEmpty()) {
                    if (pstrWhy)
                        *pstrWhy = m_strRefused;
                    return false;
                }
                // The rewritten form is only taken when at least one text actually changed.
                bChanged = bChanged || strNew != strText;
                writer.writeCharacters(strNew);
                kind = TextKind::None;
            }
            if (!lOpen.isEmpty())
                lOpen.removeLast();
            writer.writeCurrentToken(reader);
            break;
        default:
            writer.writeCurrentToken(reader);
            break;
        }
    }
    // A form that names no file is handed on byte for byte.
    if (bChanged)
        baForm = baOut;
    return true;
}

// Plain maps to None, so a text shown as plain is never rewritten.
FormFileCopies::TextKind FormFileCopies::textKind(FormTextFormats::Shown shown)
{
    switch (shown) {
    case FormTextFormats::Shown::RichText:
        return TextKind::RichText;
    case FormTextFormats::Shown::MaybeRichText:
        return TextKind::MaybeRichText;
    case FormTextFormats::Shown::Markdown:
        return TextKind::Markdown;
    case FormTextFormats::Shown::Plain:
        break;
    }
    return TextKind::None;
}

QString FormFileCopies::redirectText(TextKind kind, const QString& strText)
{
    const auto fnUrl = [this](const QString& strName) { return redirectUrl(strName); };
    const auto fnCss = [this](const QString& strCss) { return redirectCss(strCss); };
    switch (kind) {
    case TextKind::Path:
    case TextKind::LegacyIcon:
        // Blank text is left alone. On refusal, value_or returns the original text, but
        // m_strRefused is set and redirect stops at the end tag anyway.
        return strText.trimmed().isEmpty() ? strText : copyOf(strText).value_or(strText);
    case TextKind::Url:
        return redirectUrl(strText);
    case TextKind::StyleSheet:
        return redirectCss(strText);
    case TextKind::RichText:
        return replaceRichTextFileNames(strText, fnUrl, fnCss);
    case TextKind::MaybeRichText:
        // Shown as rich text only when it looks like it, as the widget decides.
        return Qt::mightBeRichText(strText) ? replaceRichTextFileNames(strText, fnUrl, fnCss) : strText;
    case TextKind::Markdown:
        return replaceMarkdownPictureNames(strText, fnUrl);
    case TextKind::None:
        break;
    }
    return strText;
}

std::optional<QString> FormFileCopies::copyOf(const QString& strName)
{
    // Compiled-in resources are in memory already.
    if (strName.startsWith(QLatin1Char(':')) || strName.startsWith(QLatin1String("qrc:")))
        return strName;
    // Names are resolved against m_dirBase and cleaned, so "img/../a.png" and "a.png" share one
    // copy. A name already in the cache is not read or counted again.
    const QString strPath = QDir::cleanPath(m_dirBase.absoluteFilePath(strName));
    const auto it = m_copies.constFind(strPath);
    if (it != m_copies.cend())
        return it.value();
    // The private directory is created only when the first real file needs a copy.
    if (!m_pDir)
        m_pDir = std::make_unique<QTemporaryDir>();
    if (!m_pDir->isValid()) {
        m_strRefused = QStringLiteral("%1: no private directory for its copy: %2").arg(strPath, m_pDir->errorString());
        return std::nullopt;
    }
    // The count is checked before reading, so once 1024 distinct files have been copied, the next
    // one is refused.
    if (m_copies.size() >= s_iMaxFiles) {
        m_strRefused = QStringLiteral("%1: the form names more than %2 files").arg(strPath).arg(s_iMaxFiles);
        return std::nullopt;
    }
    QByteArray baData;
    QString strWhy;
    // Each file alone may be at most the whole limit.
    if (!readRegularFile(strPath, s_iMaxTotalBytes, &baData, &strWhy)) {
        // Missing stays missing, as the loader would have found it: a name that is never created.
        if (!QFileInfo::exists(strPath))
            return m_pDir->filePath(QStringLiteral("missing"));
        m_strRefused = QStringLiteral("%1: %2").arg(strPath, strWhy);
        return std::nullopt;
    }
    m_iTotalBytes += baData.size();
    // The sizes add up across files: 40 MiB followed by 30 MiB makes 70 MiB, and the second file
    // is refused.
    if (m_iTotalBytes > s_iMaxTotalBytes) {
        m_strRefused = QStringLiteral("%1: the files the form names come to more than %2")
                           .arg(strPath, sizeText(s_iMaxTotalBytes));
        return std::nullopt;
    }
    // The suffix stays: it chooses the picture format for some readers (SVG icons).
    const QString strSuffix = QFileInfo(strPath).suffix();
    // Copies are numbered by the cache size before insertion, so the first copy is "0.svg", the
    // next "1.png", and so on.
    const QString strCopy = m_pDir->filePath(QString::number(m_copies.size())
                                             + (strSuffix.isEmpty() ? QString() : QLatin1Char('.') + strSuffix));
    QFile file(strCopy);
    // A short write counts as failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(baData) != baData.size()) {
        m_strRefused = QStringLiteral("%1: its copy cannot be written: %2").arg(strPath, file.errorString());
        return std::nullopt;
    }
    // Only a copy that was written completely enters the cache.
    m_copies.insert(strPath, strCopy);
    return strCopy;
}

// A local file as a path or a "file:" address; other addresses name nothing on the disk.
QString FormFileCopies::redirectUrl(const QString& strUrl)
{
    const QString strTrimmed = strUrl.trimmed();
    const QUrl url(strTrimmed);
    QString strName;
    if (url.isLocalFile())
        strName = url.toLocalFile();
    else if (url.scheme().isEmpty())
        strName = strTrimmed;
    if (strName.isEmpty() || strName.startsWith(QLatin1Char(':')))
        return strUrl;
    const std::optional<QString> strCopy = copyOf(strName);
    // A copy is always given back as a "file:" address, even when the form named a plain path.
    return strCopy ? QUrl::fromLocalFile(*strCopy).toString() : strUrl;
}

// Style sheets name pictures as url(name), url("name") or url('name').
QString FormFileCopies::redirectCss(const QString& strText)
{
    // A quoted value may be empty. An unquoted value begins with a character that is not ")", a
    // quote or whitespace, and runs lazily up to optional spaces before ")". For "URL( a.png )",
    // group 3 is "a.png"; the match ignores case.
    static const QRegularExpression reUrl(QStringLiteral(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)'"\s][^)]*?))\s*\))re"),
                                          QRegularExpression::CaseInsensitiveOption);
    return replaceQuoted(strText, reUrl, [this](const QString& strName) {
        // An empty or blank value such as url("") is kept as written.
        if (strName.trimmed().isEmpty())
            return strName;
        return copyOf(strName).value_or(strName);
    });
}
