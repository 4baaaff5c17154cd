// How the widgets of a Designer form show the texts the form gives them: plain, rich text or Markdown.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// Only a text a widget shows as rich text or Markdown can name a file the widget then opens (a picture, a
// linked style sheet); every other text is the user's own and must reach the widget as written. This reads a
// form once for what decides that: each widget's class (a promoted class by the Qt class it extends) and a
// label's "textFormat", which may stand after its "text".
class FormTextFormats
{
public:
    enum class Shown { Plain, RichText, MaybeRichText, Markdown };

    explicit FormTextFormats(const QByteArray& baForm);

    // The text of property strProperty of the iWidget-th <widget> of the form (counted from 0 in document
    // order); iWidget < 0 for a property of something else (an action, an item, a header, a tab page).
    Shown shownAs(int iWidget, QStringView strProperty) const;

private:
    bool isA(const QString& strClass, QStringView strQtClass) const;

    struct WidgetFormat
    {
        QString strClass;
        QString strTextFormat; // the enum's last part ("MarkdownText"); empty when not set
    };
    QList<WidgetFormat> m_lWidgets;
    QHash<QString, QString> m_hashExtends; // promoted class -> the class it extends
};
