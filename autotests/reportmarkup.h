#pragma once

// The markup a test report may hold: elements and attributes that either the report template or its renderer
// writes. Anything else in a page was made from a text and is a fault.

#include <QStringList>

inline const QStringList& reportTags()
{
    static const QStringList s_l = {"a", "b", "body", "br", "col", "div", "h1", "h2", "head", "html", "img", "meta",
                                    "p", "style", "table", "td", "title", "tr"};
    return s_l;
}

// The report's elements and those a browser's parser adds around table parts.
inline const QStringList& parsedReportTags()
{
    static const QStringList s_l = reportTags() + QStringList{"colgroup", "tbody"};
    return s_l;
}

inline const QStringList& reportAttributes()
{
    static const QStringList s_l = {"alt", "border", "cellpadding", "cellspacing", "class", "colspan",
                                    "content", "height", "href", "http-equiv", "id", "lang", "rowspan", "src",
                                    "style", "type", "valign", "width"};
    return s_l;
}
