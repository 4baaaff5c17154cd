#pragma once

// Texts a user, a script or a peer may put into a test report (titles, names, markers, messages): markup,
// entities, path parts, placeholders and characters no page may hold. Each with the text a reader of the page
// sees; a null text stands for the text itself.

#include <QList>
#include <QString>

struct HostileReportText
{
    const char* pszName;
    QString strText;
    QString strShown;
};

inline QList<HostileReportText> hostileReportTexts()
{
    return {
        {"slash", QStringLiteral("a/b\\c"), QString()},
        {"dot dot", QStringLiteral(".."), QString()},
        {"parent path", QStringLiteral("../../x"), QString()},
        {"hash", QStringLiteral("#TLink-1.0 #x"), QString()},
        {"chapter", QStringLiteral("%CHAPTER%"), QString()},
        {"content", QStringLiteral("%GENERATEDCONTENT% %LOGO%"), QString()},
        {"script", QStringLiteral("<script>alert(1)</script>"), QString()},
        {"image", QStringLiteral("<img src=x onerror=alert(1)>"), QString()},
        {"bold", QStringLiteral("<b>unknown</b> & \"more\""), QString()},
        {"ampersand", QStringLiteral("a &amp; b &lt; &#60;"), QString()},
        {"quotes", QStringLiteral("\"q\" 'q' \"><p id=DLink0>"), QString()},
        {"comment", QStringLiteral("<!-- x --> ]]> <![CDATA["), QString()},
        {"percent", QStringLiteral("100% %20 %%"), QString()},
        // Characters no HTML page may hold show as the replacement character; a valid pair stays.
        {"controls", QStringLiteral("tab\there\x01\x1f\x7f"), QStringLiteral("tab\there\uFFFD\uFFFD\uFFFD")},
        {"surrogates", QString(QChar(0xD800)) + QStringLiteral("x\U0001F600y") + QChar(0xDC00) + QChar(0xFFFF),
         QStringLiteral("\uFFFDx\U0001F600y\uFFFD\uFFFD")},
    };
}
