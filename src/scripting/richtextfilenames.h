// Finds the file names in a text that a widget shows as rich text or as Markdown, where Qt's text document
// would open them, and only there.
#pragma once

#include <QString>

#include <functional>

using FileNameReplacer = std::function<QString(const QString& strName)>;

// Rich text: the source of <img>, the background attribute of <body>, <qt>, <table>, <tr>, <td> and <th>, a
// style sheet linked with type "text/css", and fnCss over the style attributes and <style> elements. Text
// between the tags, comments and other attributes stay as they are. fnName gets the name as the document reads
// it (entities decoded).
QString replaceRichTextFileNames(const QString& strText, const FileNameReplacer& fnName, const FileNameReplacer& fnCss);

// Markdown: the destinations of pictures, inline (![text](name)) or by reference ([label]: name), as far as the
// Markdown reader takes them for pictures (not in code, not of plain links).
QString replaceMarkdownPictureNames(const QString& strText, const FileNameReplacer& fnName);
