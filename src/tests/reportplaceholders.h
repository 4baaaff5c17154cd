// The %NAME% placeholders of a report template and their values, filled in one pass.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>

class ReportOutput;

// The "%NAME%" placeholders of a report template and their values. Filling replaces them in one pass over the
// template: text that a value brings in is never searched again, so a name typed as "%CHAPTER%" stays as typed.
class ReportPlaceholders
{
public:
    // Writes a large value straight into the page when its placeholder is reached.
    using Writer = std::function<void(ReportOutput&)>;

    // strName without the "%" signs. A text is escaped; markup is inserted as it is.
    void setText(const QString& strName, const QString& strText);
    void setMarkup(const QString& strName, const QByteArray& baMarkup);
    void setWriter(const QString& strName, Writer writer);
    void fill(QStringView strTemplate, ReportOutput& output) const;
    QString fill(QStringView strTemplate) const;

private:
    struct Value
    {
        QByteArray baMarkup;
        Writer writer;
    };

    void insert(const QString& strName, Value value);

    QHash<QString, Value> m_hashValues;
    qsizetype m_iLongestName = 0;
};
