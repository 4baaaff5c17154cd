// The files a Designer form names, read the safe way and handed to the form loader as private copies.
#pragma once

#include "scripting/formtextformats.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;

// The form loader, and the widgets it makes, open every file a form names by themselves: pictures, icons,
// images of style sheets and rich texts, a browser's source. A FIFO among them would block the window for good,
// a device would never end. So each named file is read here through the regular-file reader, written to a
// private directory, and the form is pointed at these copies. A named file that does not exist stays missing,
// as before; one that is refused (no regular file, too large, unreadable) refuses the whole form.
// The copies live as long as this object: icons and style sheets read their files again when painted.
class FormFileCopies
{
public:
    // All files of one form together, each one also at most this large; and how many files one form may name.
    static constexpr qint64 s_iMaxTotalBytes = 64 * 1024 * 1024;
    static constexpr int s_iMaxFiles = 1024;

    FormFileCopies();
    ~FormFileCopies();
    FormFileCopies(const FormFileCopies&) = delete;
    FormFileCopies& operator=(const FormFileCopies&) = delete;

    // Rewrites baForm so that it names only copies; relative names resolve against dirBase, as the loader
    // would resolve them. False, with "<file>: <why>" in *pstrWhy, when a named file is refused. A text that is
    // no well-formed XML is left as it is, for the loader to report.
    bool redirect(QByteArray& baForm, const QDir& dirBase, QString* pstrWhy);

private:
    // The copy to name instead of strName; the name itself when it names no file of the disk (a compiled-in
    // resource, a web address); nullopt when the file is refused.
    std::optional<QString> copyOf(const QString& strName);
    // What the text of an element is to the loader and to the widget that gets it: only a picture, an icon, a
    // style sheet, an address, and a text the widget shows as rich text or Markdown can name a file.
    enum class TextKind { None, Path, LegacyIcon, Url, StyleSheet, RichText, MaybeRichText, Markdown };
    static TextKind textKind(FormTextFormats::Shown shown);
    QString redirectText(TextKind kind, const QString& strText);
    QString redirectUrl(const QString& strUrl);
    QString redirectCss(const QString& strText);

    QDir m_dirBase;
    std::unique_ptr<QTemporaryDir> m_pDir;
    QHash<QString, QString> m_copies; // absolute original path -> copy
    qint64 m_iTotalBytes = 0;
    QString m_strRefused;
};
